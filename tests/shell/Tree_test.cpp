/*
 * Drives the document tree form through the calls the interface makes and reads back what the
 * operator would see: the order of nodes by place index, the colour of value labels, the value
 * count in the status bar, right-click selection, which tree is current for the active page, the
 * step buttons and instrument panel for each page and project kind, the release of node payloads,
 * tab sizes, and the layout of rows filled in while their page is hidden. The tests share the
 * globals FormTree, FormMain and FormInstrument, so each one starts from the fixture's state and
 * changes it only through those objects.
 */
#include "marking/UnitInstrument.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QAbstractEventDispatcher>
#include <QHeaderView>
#include <QScrollArea>
#include <QTabBar>

#include <functional>
#include <QTest>

using bw::test::AppFixture;

// Gives the tests below their own suite name; all setup and teardown come from AppFixture.
class DocumentTree : public AppFixture {};

namespace {
// Collects the captions of the top-level nodes, or of the direct children of parent when one is
// given, in display order; deeper levels are not included, so each level of a tree is checked with
// its own call.
QStringList texts(TTreeView* tree, TTreeNode* parent = nullptr)
{
    QStringList out;
    const int n = parent ? parent->Count() : tree->RootCount();
    for (int i = 0; i < n; ++i)
        out << (parent ? parent->Item(i) : tree->Root(i))->Text();
    return out;
}
}  // namespace

TEST_F(DocumentTree, SortIsStableByPlaceIndexOnEveryLevel)
{
    TTreeView* t = FormTree->TV_Title;
    // The fourth argument is the place index that the sort uses; the last is 0 for a field node
    // and 1 for a value node.
    AddNode(t, nullptr, "Страницы", 235, 0);
    AddNode(t, nullptr, "Журнал [RUS]", 37, 0);
    TTreeNode* a1 = AddNode(t, nullptr, "Журнал [ENG]", 37, 0);
    AddNode(t, nullptr, "ISSN/Код Velk", 4, 0);
    AddNode(t, a1, "Издатель", 70, 0);
    AddNode(t, a1, "Название", 4, 0);
    AddNode(t, a1, "Сокращение", 37, 0);
    // Equal keys keep the order in which they were added, after every later sort too.
    EXPECT_EQ(texts(t), (QStringList{"ISSN/Код Velk", "Журнал [RUS]", "Журнал [ENG]", "Страницы"}));
    // The children of a1 are sorted by their own keys, 4, 37 and 70, independently of the roots.
    EXPECT_EQ(texts(t, a1), (QStringList{"Название", "Сокращение", "Издатель"}));
    // A key of 70 puts the new root between the 37 pair and 235; the explicit re-sort must still
    // leave the two 37 roots in the order they were added.
    AddNode(t, nullptr, "Номер тома", 70, 0);
    t->SortByPlaceIndex();
    EXPECT_EQ(texts(t), (QStringList{"ISSN/Код Velk", "Журнал [RUS]", "Журнал [ENG]", "Номер тома", "Страницы"}));
    // Value nodes are added without a sort and keep their order under the field.
    TTreeNode* pages = t->Root(4);
    // Root(4) is the 235 node, the last one after the sort; both values have key 1, so only their
    // insertion order can keep "2" ahead of "1".
    AddNode(t, pages, "2", 1, 1);
    AddNode(t, pages, "1", 1, 1);
    EXPECT_EQ(texts(t, pages), (QStringList{"2", "1"}));
    // The compare returns the plain difference of place indexes, 4 - 235 = -231, not just its
    // sign.
    EXPECT_EQ(TFormTree::TV_TitleCompare(t->Root(0), t->Root(4)), 4 - 235);
}

TEST_F(DocumentTree, SortKeepsExpansionAndSelection)
{
    TTreeView* t = FormTree->TV_Title;
    TTreeNode* group = AddNode(t, nullptr, "Журнал [RUS]", 37, 0);
    AddNode(t, group, "Название", 4, 0);
    group->setExpanded(true);
    t->Select(group);
    // The key of 4 moves group from row 0 to row 1; the same node object must end up there with
    // its expansion and selection kept.
    AddNode(t, nullptr, "ISSN/Код Velk", 4, 0);
    EXPECT_EQ(t->Root(1), group);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_EQ(t->Selected(), group);
}

TEST_F(DocumentTree, ValueLabelsDrawSilverWhenEmptyAndRedOtherwise)
{
    TTreeView* t = FormTree->TV_Title;
    TTreeNode* field = AddNode(t, nullptr, "Номер тома", 70, 0);
    // Only the exact label "нет данных" draws grey; a longer label that begins with it counts as
    // data and draws red, like a number.
    struct Case { const char* label; QColor colour; } cases[] = {
        {"нет данных", QColor(0xC0, 0xC0, 0xC0)},
        {"нет данных, но есть", QColor(0xFF, 0, 0)},
        {"12", QColor(0xFF, 0, 0)},
    };
    for (const Case& c : cases) {
        TTreeNode* v = AddNode(t, field, QString::fromUtf8(c.label), 1, 1);
        // The colour is read from ForegroundRole of column 0 straight after the node is added,
        // with no repaint in between.
        EXPECT_EQ(v->data(0, Qt::ForegroundRole).value<QColor>(), c.colour) << c.label;
    }
    // Field nodes keep the tree's own colour.
    EXPECT_FALSE(field->data(0, Qt::ForegroundRole).isValid());
}

TEST_F(DocumentTree, ClickShowsTheNumberOfValuesOfTheSelectedNode)
{
    TTreeView* t = FormTree->TV_Title;
    // kw gets two value nodes and one nested field node; the panel must count only the two values
    // among its direct children.
    TTreeNode* kw = AddNode(t, nullptr, "Ключевые слова [RUS]", 301, 0);
    AddNode(t, kw, "один", 1, 1);
    AddNode(t, kw, "два", 1, 1);
    AddNode(t, kw, "Вложенное поле", 5, 0);
    t->Select(kw);
    FormTree->TV_TitleClick(t);
    EXPECT_EQ(FormTree->StatusBar1->PanelText(2), QStringLiteral("2"));
    // With no selection the click still writes the panel, to 0, rather than leaving the previous
    // count.
    t->Select(nullptr);
    FormTree->TV_TitleClick(t);
    EXPECT_EQ(FormTree->StatusBar1->PanelText(2), QStringLiteral("0"));
}

TEST_F(DocumentTree, RightButtonSelectsTheNodeUnderThePointerOrNone)
{
    TTreeView* t = FormTree->TV_Title;
    TTreeNode* a = AddNode(t, nullptr, "Номер тома", 70, 0);
    AddNode(t, nullptr, "Номер выпуска", 103, 0);
    // A fixed height leaves empty space under the two rows for the second press.
    t->resize(200, 300);
    t->Select(t->Root(1));
    const QPoint onA = t->visualItemRect(a).center();
    QTest::mousePress(t->viewport(), Qt::RightButton, {}, onA);
    QTest::mouseRelease(t->viewport(), Qt::RightButton, {}, onA);
    EXPECT_EQ(t->Selected(), a);
    // Five pixels above the bottom of the viewport lies below both rows, so no node is under the
    // pointer there.
    const QPoint empty(10, t->viewport()->height() - 5);
    QTest::mousePress(t->viewport(), Qt::RightButton, {}, empty);
    QTest::mouseRelease(t->viewport(), Qt::RightButton, {}, empty);
    EXPECT_EQ(t->Selected(), nullptr);
}

TEST_F(DocumentTree, CurrentTreeFollowsTheActivePage)
{
    // With no article pages, the title tree is current.
    EXPECT_EQ(FormTree->CurrentTree(), FormTree->TV_Title);
    const int first = AddArticlePage();
    // Each added page becomes active, so after two the second article's tree is current.
    AddArticlePage();
    EXPECT_EQ(FormTree->CurrentTree(), FormTree->Article(2)->TV_Article);
    FormTree->SetActivePage(first);
    EXPECT_EQ(FormTree->CurrentTree(), FormTree->Article(1)->TV_Article);
    FormTree->SetActivePage(0);
    EXPECT_EQ(FormTree->CurrentTree(), FormTree->TV_Title);  // articles exist, the title page is active
    // An article page carries its number as its tag: the first article has tag 1.
    EXPECT_EQ(bw::Tag(FormTree->Article(1)), 1);
}

namespace {
// One snapshot of the four step buttons, the article number label and the widget hosted in the
// instrument scroll area, so each check reads the same moment.
struct NavState
{
    bool first, prev, next, last;
    QString number;
    QWidget* panel;
};
NavState navState()
{
    return {FormMain->sbFirstArticle->isEnabled(), FormMain->sbPrevArticle->isEnabled(),
            FormMain->sbNextArticle->isEnabled(), FormMain->sbLastArticle->isEnabled(),
            FormMain->PanelNumArticle->text(), FormMain->psInstrument->widget()};
}
}  // namespace

TEST_F(DocumentTree, UpdatePageViewSetsButtonsAndPanelForJournalAndBook)
{
    // Title page, no articles: nothing to step to.
    FormTree->UpdatePageView();
    NavState s = navState();
    EXPECT_FALSE(s.first || s.prev || s.next || s.last);
    // On the title page the number label shows "тл" instead of a number.
    EXPECT_EQ(s.number, QStringLiteral("тл"));
    EXPECT_EQ(s.panel, FormInstrument->pInstrumentJournal);

    AddArticlePage();
    AddArticlePage();
    FormTree->SetActivePage(1);
    FormTree->UpdatePageView();
    s = navState();
    // Page 1 is the first of two articles; first and prev are still enabled because the title page
    // lies before it.
    EXPECT_TRUE(s.first && s.prev && s.next && s.last);
    EXPECT_EQ(s.number, QStringLiteral("1"));
    EXPECT_EQ(s.panel, FormInstrument->pInstrumentArticle);
    EXPECT_TRUE(FormInstrument->sbArtType->isEnabled());
    EXPECT_FALSE(FormInstrument->sbFiles->isHidden());
    EXPECT_TRUE(FormInstrument->sbBookArticleFiles->isHidden());

    FormTree->SetActivePage(2);
    FormTree->UpdatePageView();
    s = navState();
    // On the last article only the buttons that step backwards stay enabled.
    EXPECT_TRUE(s.first && s.prev);
    EXPECT_FALSE(s.next || s.last);

    // A book: its title panel, and the article panel without type, text and journal files.
    FormMain->TypeProject = QStringLiteral("книга");
    FormTree->UpdatePageView();
    EXPECT_FALSE(FormInstrument->sbArtType->isEnabled());
    EXPECT_FALSE(FormInstrument->sbArtText->isEnabled());
    EXPECT_TRUE(FormInstrument->Image6->isHidden());
    EXPECT_TRUE(FormInstrument->sbFiles->isHidden());
    EXPECT_FALSE(FormInstrument->sbBookArticleFiles->isHidden());
    // The title page of a book hosts the book panel, not the journal one.
    FormTree->SetActivePage(0);
    FormTree->UpdatePageView();
    EXPECT_EQ(FormMain->psInstrument->widget(), FormInstrument->pInstrumentBook);
    // The panel hosted before was handed back, not deleted.
    EXPECT_EQ(FormInstrument->pInstrumentArticle->parentWidget(), FormMain->PanelInstrument);
    EXPECT_TRUE(FormInstrument->pInstrumentArticle->isHidden());

    // Back to a journal: the next article page restores the journal buttons.
    FormMain->TypeProject = QStringLiteral("журнал");
    // Switching the kind back and updating is enough to re-enable the journal-only buttons hidden
    // for the book.
    FormTree->SetActivePage(1);
    FormTree->UpdatePageView();
    EXPECT_TRUE(FormInstrument->sbArtType->isEnabled());
    EXPECT_FALSE(FormInstrument->sbFiles->isHidden());
    EXPECT_TRUE(FormInstrument->sbBookArticleFiles->isHidden());
}

TEST_F(DocumentTree, UserPageChangeUpdatesTheView)
{
    AddArticlePage();
    FormTree->SetActivePage(0);
    FormTree->UpdatePageView();
    // The test makes no UpdatePageView call here, so the label and panel checks below show that
    // the view is refreshed from the tab widget's own change of page.
    FormTree->PageControl1->setCurrentIndex(1);  // as a click on the tab does
    EXPECT_EQ(FormMain->PanelNumArticle->text(), QStringLiteral("1"));
    EXPECT_EQ(FormMain->psInstrument->widget(), FormInstrument->pInstrumentArticle);
}

TEST_F(DocumentTree, DestroyingAnArticleTabFreesEveryPayload)
{
    AddArticlePage();
    TTreeView* t = FormTree->Article(1)->TV_Article;
    // Builds a four-level chain, author, language, surname and value, under one article page.
    TTreeNode* author = AddNode(t, nullptr, "Автор [1]", 103, 0);
    TTreeNode* lang = AddNode(t, author, "Транслитерация [RUS]", 1, 0);
    TTreeNode* surname = AddNode(t, lang, "Фамилия", 70, 0);
    TTreeNode* value = AddNode(t, surname, "Иванов", 1, 1);
    // The payload with content sits at the deepest level, so deleting the page must free payloads
    // at every level, not only the roots.
    value->Data()->Content = QByteArray("{\\rtf1 Иванов\\par\r\n}");
    EXPECT_EQ(t->NodeCount(), 4);
    // The sanitizer build fails this test if any payload of the nested nodes leaks.
    delete FormTree->Article(1);
    // Deleting the page widget also removes it from the form's count of articles.
    EXPECT_EQ(FormTree->ArticleCount(), 0);
}

namespace {
// The sizes of the tabs as a plain strip of the same settings, size and tabs lays them out.
QList<QSize> referenceTabSizes()
{
    QTabBar* strip = FormTree->PageControl1->tabBar();
    // A hidden bar parented to the tab widget gets the same settings that affect tab geometry,
    // copied one by one below.
    QTabBar reference(FormTree->PageControl1);
    reference.hide();
    reference.setFont(strip->font());
    reference.setElideMode(strip->elideMode());
    reference.setUsesScrollButtons(strip->usesScrollButtons());
    reference.setExpanding(strip->expanding());
    reference.setDrawBase(strip->drawBase());
    reference.setDocumentMode(strip->documentMode());
    reference.setIconSize(strip->iconSize());
    reference.setShape(strip->shape());
    for (int i = 0; i < strip->count(); ++i)
        reference.addTab(strip->tabIcon(i), strip->tabText(i));
    reference.setCurrentIndex(strip->currentIndex());
    // The bar's width decides eliding and scroll buttons, so the reference gets the strip's size
    // before its tab rects are read.
    reference.resize(strip->size());
    QList<QSize> sizes;
    for (int i = 0; i < reference.count(); ++i)
        sizes << reference.tabRect(i).size();
    return sizes;
}

// The sizes the form's own strip currently holds for its tabs, for comparison with the reference.
QList<QSize> tabSizes()
{
    QTabBar* strip = FormTree->PageControl1->tabBar();
    QList<QSize> sizes;
    for (int i = 0; i < strip->count(); ++i)
        sizes << strip->tabRect(i).size();
    return sizes;
}
}  // namespace

TEST_F(DocumentTree, TabStripKeepsTheSizesOfTabsAsTheirCaptionsAndPlacesChange)
{
    QTabWidget* pages = FormTree->PageControl1;
    struct Step
    {
        const char* what;
        std::function<void()> run;
    };
    // Each step changes the number, captions, icons or order of the tabs; after every step the
    // strip must stay visible, match a freshly laid out bar, and leave updates enabled on the
    // current page.
    const Step steps[] = {
        {"twelve new articles", [] {
             // Twelve new articles through the menu handler, the same path as the menu item.
             for (int i = 0; i < 12; ++i)
                 FormMain->NArticleNewClick(FormMain->NArticleNew);
         }},
        {"a long caption", [pages] { pages->setTabText(3, QStringLiteral("1234567890")); }},
        {"the caption back", [pages] { pages->setTabText(3, QStringLiteral("3")); }},
        {"the first article current", [] {
             // A step to the first page followed by one step forward.
             FormMain->sbFirstArticleClick(nullptr);
             FormMain->sbNextArticleClick(nullptr);
         }},
        {"a section icon", [pages] { pages->setTabIcon(2, QIcon()); }},
        {"the last tab moved first", [pages] { pages->tabBar()->moveTab(pages->count() - 1, 1); }},
        {"an article deleted and the rest renumbered", [pages] {
             FormTree->SetActivePage(5);
             // The script answers the message box matching "будет удалена" with IDOK, so the
             // delete goes ahead without a real dialog.
             bw::test::ModalScript script;
             script.messageBox(QStringLiteral("будет удалена"), bw::IDOK);
             FormMain->NArticleDeleteClick(FormMain->NArticleDelete);
         }},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_TRUE(pages->tabBar()->isVisible()) << step.what;
        // Equal sizes show that the strip was laid out again after the change instead of keeping
        // sizes from before it.
        EXPECT_EQ(tabSizes(), referenceTabSizes()) << step.what;
        EXPECT_TRUE(pages->currentWidget()->updatesEnabled()) << step.what;
    }
}

TEST_F(DocumentTree, RowsAddedToABackgroundTreeAreLaidOutWhenItsPageIsShown)
{
    AddArticlePage();
    TTreeView* background = FormTree->Article(1)->TV_Article;
    AddArticlePage();
    // Adding the second page moves the first one into the background.
    ASSERT_FALSE(background->isVisible());
    // A page that is not shown has updates disabled.
    EXPECT_FALSE(FormTree->Article(1)->updatesEnabled());
    // As the project reader builds a tree: in file order, values made visible.
    TTreeNode* author = background->AddChild(nullptr, "Автор [1]", new TMyData);
    TTreeNode* lang = background->AddChild(author, "Транслитерация [RUS]", new TMyData);
    TTreeNode* surname = background->AddChild(lang, "Фамилия", new TMyData);
    TTreeNode* value = background->AddChild(surname, "Иванов", new TMyData);
    // Expands surname and each ancestor up to the root, so the value row takes part in the layout.
    for (TTreeNode* p = surname; p; p = p->Parent())
        p->setExpanded(true);
    TTreeNode* title = background->AddChild(nullptr, "Заглавие [RUS]", new TMyData);

    // Stepping back shows page 1; updates must be enabled on it and disabled on the page that was
    // left.
    FormMain->sbPrevArticleClick(nullptr);
    ASSERT_TRUE(background->isVisible());
    EXPECT_TRUE(FormTree->Article(1)->updatesEnabled());
    EXPECT_FALSE(FormTree->Article(2)->updatesEnabled());
    // Every row must have a non-empty rect lying strictly below the previous one, in add order;
    // title, added last as a root, comes after the whole author branch.
    int above = -1;
    for (TTreeNode* node : {author, lang, surname, value, title}) {
        const QRect r = background->visualItemRect(node);
        EXPECT_FALSE(r.isEmpty()) << node->Text().toStdString();
        EXPECT_GT(r.top(), above) << node->Text().toStdString();
        above = r.top();
    }
}

TEST_F(DocumentTree, AFilledTreeLeavesNoWorkForTheLoopAndStillLaysOutItsRows)
{
    AddArticlePage();
    TTreeView* tree = FormTree->Article(1)->TV_Article;
    TTreeNode* author = tree->AddChild(nullptr, "Автор [1]", new TMyData);
    TTreeNode* surname = tree->AddChild(author, "Фамилия", new TMyData);
    TTreeNode* value = tree->AddChild(surname, "Иванов", new TMyData);
    author->setExpanded(true);
    surname->setExpanded(true);

    // Counts zero-interval timers registered on the tree, its header and its viewport, the work a
    // Qt view leaves for the next pass of the event loop.
    auto waiting = [tree] {
        int n = 0;
        auto* dispatcher = QAbstractEventDispatcher::instance();
        for (QObject* part : {static_cast<QObject*>(tree), static_cast<QObject*>(tree->header()),
                              static_cast<QObject*>(tree->viewport())})
            for (const auto& timer : dispatcher->registeredTimers(part))
                n += timer.interval == 0 ? 1 : 0;
        return n;
    };
    ASSERT_GT(waiting(), 0);  // filling a tree leaves work for the loop
    // RunPendingTimers must do that work at once and leave none of those timers registered.
    tree->RunPendingTimers();
    EXPECT_EQ(waiting(), 0);

    // The next page is read, then the operator goes back: every row is laid out in order.
    AddArticlePage();
    // Stepping back from the new page shows the filled tree again; its rows must be laid out
    // although the loop had no pending work left for it.
    FormMain->sbPrevArticleClick(nullptr);
    ASSERT_TRUE(tree->isVisible());
    int above = -1;
    for (TTreeNode* node : {author, surname, value}) {
        const QRect r = tree->visualItemRect(node);
        EXPECT_FALSE(r.isEmpty()) << node->Text().toStdString();
        EXPECT_GT(r.top(), above) << node->Text().toStdString();
        above = r.top();
    }
}
