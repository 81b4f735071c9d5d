/*
 * Runs the tree window's commands (popup menus, delete, change language, edit, collapse and
 * expand) against the live application forms. It checks the resulting tree text, the modified
 * flag, menu item visibility and the dialogs raised. Helpers in the anonymous namespace build
 * nodes through FormInstrument the way the marking does, flatten the current tree into one string,
 * and find nodes by a path of texts. The TreeCommands fixture resets the shared project before
 * each test and hides the secondary forms afterwards; Open also picks a project kind and can add
 * an article page. Most tests are table-driven and call Open or Reset at the start of each case so
 * that no nodes carry over, while a ModalScript supplies the answers to each dialog a command
 * raises.
 */
#include "marking/DialogDriver.h"
#include "marking/UnitCodeVelk.h"
#include "marking/UnitDateUni.h"
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitOperator.h"
#include "marking/UnitPages.h"
#include "platform/Icons.h"
#include "rubricator/UnitRubricator.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextCursor>
#include <functional>

using namespace bw;
using bw::test::AppFixture;
using bw::test::AsUser;
using bw::test::ModalScript;

namespace {

// Every helper works on whichever tree FormTree reports as current, so after AddArticlePage new
// nodes land in the article's tree while earlier pointers still refer to the title page's tree.
TTreeView* tree()
{
    return FormTree->CurrentTree();
}

// Nodes made as the marking makes them, in the current tree.
TTreeNode* field(TTreeNode* parent, const QString& text, int place = 1)
{
    // A null parent makes a root node; place is passed through unchanged, and tests choose it per
    // field, defaulting to 1.
    return FormInstrument->AddNode(parent, text, place);
}

TTreeNode* value(TTreeNode* category, const QString& text)
{
    // Returns the new value node, whose Parent() is the category, which the tests use to get from
    // a value back to its field.
    return FormInstrument->AddValueNode(category, text, false);
}

// A field with one value; returns the value.
TTreeNode* fieldWithValue(TTreeNode* parent, const QString& key, const QString& text, int place = 1)
{
    // Callers that need the field rather than the value take ->Parent() of the result.
    return value(field(parent, key, place), text);
}

// The tree as text: each node followed by its children in braces, siblings joined by "; ".
QString dump(const TTreeNode* node)
{
    // Leaves print bare, so an empty field and a value look the same; for example Автор [1]
    // holding Транслитерация [RUS] holding Фамилия with the value Петров prints as Автор
    // [1]{Транслитерация [RUS]{Фамилия{Петров}}}.
    QString text = node->Text();
    if (node->Count() == 0)
        return text;
    QStringList children;
    for (int i = 0; i < node->Count(); ++i)
        children << dump(node->Item(i));
    return text + QLatin1Char('{') + children.join(QStringLiteral("; ")) + QLatin1Char('}');
}

QString dumpTree()
{
    // Roots are joined like siblings; a tree with no roots yields the empty string, which the case
    // with a value at the root expects after deletion.
    QStringList roots;
    for (int i = 0; i < tree()->RootCount(); ++i)
        roots << dump(tree()->Root(i));
    return roots.join(QStringLiteral("; "));
}

// The node reached from the roots of the current tree by exact texts.
TTreeNode* nodeAt(const QStringList& path)
{
    // Starts from null so that the first text is looked up among the roots, then each later text
    // among the children of the node just found; the first text not found ends the walk with null,
    // and an empty path also gives null.
    TTreeNode* node = nullptr;
    for (const QString& text : path)
        if (!(node = FormInstrument->FindNode(node, text, false)))
            return nullptr;
    return node;
}

QObject* button(const char* name)
{
    // Finds a FormInstrument tool button by its object name so tests can hand it to handlers as
    // the object that triggered them.
    return FormInstrument->Button(QString::fromLatin1(name));
}

void putOnClipboard(const QString& text)
{
    // The clipboard takes ownership of the QMimeData, so it is not deleted here; the language
    // commands read their text from the clipboard.
    auto* data = new QMimeData;
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

int tabImageOf(int page)
{
    // Identifies the tab icon by comparing QIcon cache keys with the two known tab images; any
    // other icon, or none, gives 0, which matches neither expected image.
    const qint64 key = FormTree->PageControl1->tabIcon(page).cacheKey();
    for (int image : {imgSectionTab, imgArticleTab})
        if (ImageList2(image).cacheKey() == key)
            return image;
    return 0;
}

// Opens a popup menu as a right click does (its show handler runs) and closes it again.
void openAndClose(QMenu* menu)
{
    // popup fires the menu's show signal, so the handler that sets item visibility runs;
    // processEvents lets pending work finish before hide, and the tests then read the visibility
    // the handler left.
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    menu->hide();
}

// The value editor as the operator uses it: checks its caption, types at the end, saves.
std::function<int(ModalRequest&)> editorAppends(const QString& field, const QString& typed)
{
    // The returned handler is registered with ModalScript::form and runs while FormEdit is open;
    // inserting at the end keeps the existing text, so Физика plus " твёрдого тела" becomes Физика
    // твёрдого тела.
    return AsUser(FormEdit, [field, typed] {
        EXPECT_EQ(FormEdit->windowTitle(), QStringLiteral("Элемент <") + field + QLatin1Char('>'));
        QTextCursor c(FormEdit->RichEditInfo->document());
        c.movePosition(QTextCursor::End);
        c.insertText(typed);
        FormEdit->bbOk->click();
    });
}

std::function<int(ModalRequest&)> editorCancels()
{
    // Closes the editor through its cancel button, so the tests can check what the command does
    // when editing is abandoned.
    return AsUser(FormEdit, [] { FormEdit->bbCancel->click(); });
}

}  // namespace

class TreeCommands : public AppFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, so Reset runs on an application that is already set up.
        AppFixture::SetUp();
        Reset();
    }
    void TearDown() override
    {
        // Hides every dialog a case may have left shown, before the base teardown runs.
        for (TForm* f : std::initializer_list<TForm*>{FormPages, FormDateUni, FormCodeVelk, FormOperator, FormEdit,
                                                      FormRubricator})
            f->hide();
        AppFixture::TearDown();
    }
    static void Reset()
    {
        // Clears the project, then puts back each setting a test may have changed: text-only and
        // append modes off, no last file, language indicator RUS, and the first source tab hidden.
        bw::test::ResetProject();
        FormInstrument->TextOnly = 0;
        FormInstrument->AppendMode = 0;
        FormInstrument->LastFileName.clear();
        // The language commands read this indicator; the section-head test switches it to add
        // fields in other languages.
        FormMain->ST_Language->setText(QStringLiteral("RUS"));
        FormMain->PageControlSource->setCurrentIndex(0);
        FormMain->PageControlSource->setTabVisible(0, false);
        // Rebuilds the author list from the now empty tree, so it holds no pointers to nodes of an
        // earlier case.
        FormInstrument->FillAuthorList();
    }
    // A project of the kind with the title page or a new article page current.
    static void Open(const char* kind, bool article)
    {
        Reset();
        // The kinds used are журнал and книга; several commands, such as delete's renumbering and
        // the date editor, act differently depending on the kind.
        FormMain->TypeProject = QString::fromUtf8(kind);
        if (article)
            AddArticlePage();
        // Refreshes the page view once the kind and pages are set, so the current tree and tab
        // match the new project.
        FormTree->UpdatePageView();
    }
};

// --- Popup menus --------------------------------------------------------------------------------

TEST_F(TreeCommands, TreePopupShowsWhatAppliesToTheSelection)
{
    // Each flag is the expected visibility of menu items after the popup shows: the edit item, the
    // change-language submenu, and the delete, collapse and expand items.
    struct Case
    {
        const char* what;
        std::function<TTreeNode*()> build;  // returns the node to select (null: none)
        bool edit, changeLang, treeItems;
    };
    // The change-language submenu appears only for a bracket in the field's first bracket pair
    // holding three non-digit characters: RUS, RAR and -12 count, while 12, 007, ru, a text with
    // no bracket, a reversed pair and a code only in a second bracket do not.
    const Case cases[] = {
        {"empty tree", [] { return nullptr; }, false, false, false},
        {"nothing selected", [] { field(nullptr, "Заглавие [RUS]"); return nullptr; }, false, false, true},
        {"value", [] { return fieldWithValue(nullptr, "Заглавие [RUS]", "Физика"); }, true, false, true},
        {"language field", [] { return field(nullptr, "Заглавие [RUS]"); }, false, true, true},
        {"article type: three letters", [] { return field(nullptr, "Тип статьи  [RAR] - Научная статья"); }, false,
         true, true},
        {"author numbered 12", [] { return field(nullptr, "Автор [12]"); }, false, false, true},
        {"three digits", [] { return field(nullptr, "Автор [007]"); }, false, false, true},
        {"negative number is no number", [] { return field(nullptr, "Автор [-12]"); }, false, true, true},
        {"country code of two letters", [] { return field(nullptr, "Код страны  [ru]"); }, false, false, true},
        {"no bracket", [] { return field(nullptr, "Страницы"); }, false, false, true},
        {"bracket closed before it opens", [] { return field(nullptr, "a]bcd[e"); }, false, false, true},
        {"code in a later bracket only", [] { return field(nullptr, "Автор [1] [ENG]"); }, false, false, true},
    };
    // Each case reopens a journal with an article page, so its nodes go into an empty article
    // tree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open("журнал", true);
        TTreeNode* node = c.build();
        tree()->Select(node);
        openAndClose(FormTree->pmTV_Joutnal);
        EXPECT_EQ(FormTree->N_EditNode->isVisible(), c.edit);
        EXPECT_EQ(FormTree->N_ChangeLang->menuAction()->isVisible(), c.changeLang);
        EXPECT_EQ(FormTree->N_DelNode->isVisible(), c.treeItems);
        EXPECT_EQ(FormTree->N_FullCollapse->isVisible(), c.treeItems);
        EXPECT_EQ(FormTree->N_FullExpand->isVisible(), c.treeItems);
        // Two items stay visible in every case, even with an empty tree and no selection.
        EXPECT_TRUE(FormTree->N1->isVisible());
        EXPECT_TRUE(FormTree->N4->isVisible());
    }
}

TEST_F(TreeCommands, TabPopupOffersArticleCommandsOnArticlePagesOnly)
{
    // articles is how many article pages to add, page is the tab made active, and the rest is the
    // expected preview caption and visibility of the move and delete article items.
    struct Case
    {
        int articles;
        int page;
        const char* preview;
        bool move, del;
    };
    // Page 0 is always the title page and gets its own preview caption; the delete item shows on
    // any article page, but the move item only on the second of two articles, not on a lone
    // article.
    const Case cases[] = {
        {0, 0, "Просмотр титульного листа", false, false},
        {2, 0, "Просмотр титульного листа", false, false},
        {1, 1, "Просмотр статьи", false, true},
        {2, 2, "Просмотр статьи", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.articles << " articles, page " << c.page);
        Reset();
        for (int i = 0; i < c.articles; ++i)
            AddArticlePage();
        FormTree->SetActivePage(c.page);
        openAndClose(FormTree->pmTree);
        EXPECT_EQ(FormTree->NPreViewHTML->text(), QString::fromUtf8(c.preview));
        EXPECT_EQ(FormTree->NReMoveArticle->isVisible(), c.move);
        EXPECT_EQ(FormTree->NDelArticle->isVisible(), c.del);
    }
}

// --- Delete -------------------------------------------------------------------------------------------

TEST_F(TreeCommands, DeleteRemovesTheSubtreeEmptyFieldsAndRenumbers)
{
    // build returns the node to delete, answer is the reply to the confirmation, name is the node
    // named in the question and after is the expected tree text.
    struct Case
    {
        const char* what;
        const char* kind;
        bool article;
        std::function<TTreeNode*()> build;  // returns the node to delete
        int answer;
        QString name;   // shown in the question
        QString after;  // the tree afterwards
    };
    // Builds an author root holding a Транслитерация [RUS] group with a Фамилия field, and returns
    // the surname value, so deleting it tests how emptied parents go with it.
    auto author = [](const QString& text, const QString& surname, int place = 103) {
        TTreeNode* a = field(nullptr, text, place);
        return fieldWithValue(field(a, "Транслитерация [RUS]"), "Фамилия", surname, 70);
    };
    // Deleting a value that is its field's only value removes the field too, and emptied parents
    // go the same way; in the last-detail case, deleting Иванов removes Фамилия, the group and
    // Автор [1], and Автор [2] is renumbered to Автор [1].
    const Case cases[] = {
        {"a field names itself and goes with its value", "журнал", false,
         [] {
             fieldWithValue(nullptr, "Страницы", "5-9", 235);
             return fieldWithValue(nullptr, "Номер тома", "12", 70)->Parent();
         },
         IDOK, "Номер тома", "Страницы{5-9}"},
        {"a single value names its field and takes it along", "журнал", false,
         [] {
             fieldWithValue(nullptr, "Страницы", "5-9", 235);
             return fieldWithValue(nullptr, "Номер тома", "12", 70);
         },
         IDOK, "Номер тома", "Страницы{5-9}"},
        {"one of two values leaves the field", "журнал", true,
         [] {
             TTreeNode* first = fieldWithValue(nullptr, "Ключевые слова [RUS]", "атом", 301);
             value(first->Parent(), "ядро");
             return first;
         },
         IDOK, "Ключевые слова [RUS]", "Ключевые слова [RUS]{ядро}"},
        {"the last detail takes group and author, the next author moves up", "журнал", true,
         [author] {
             TTreeNode* first = author("Автор [1]", "Иванов");
             author("Автор [2]", "Петров");
             return first;
         },
         IDOK, "Фамилия", "Автор [1]{Транслитерация [RUS]{Фамилия{Петров}}}"},
        {"an author keeping another group stays and keeps its number", "журнал", true,
         [author] {
             TTreeNode* first = author("Автор [1]", "Иванов");
             fieldWithValue(field(nodeAt({"Автор [1]"}), "Транслитерация [ENG]", 2), "Фамилия", "Ivanov", 70);
             author("Автор [2]", "Петров");
             return first;
         },
         IDOK, "Фамилия",
         "Автор [1]{Транслитерация [ENG]{Фамилия{Ivanov}}}; Автор [2]{Транслитерация [RUS]{Фамилия{Петров}}}"},
        {"the first of three authors: the others move down", "журнал", true,
         [] {
             TTreeNode* first = field(nullptr, "Автор [1]", 103);
             field(first, "Корреспондент", 0);
             field(field(nullptr, "Автор [2]", 103), "Транслитерация [RUS]");
             field(field(nullptr, "Автор [3]", 103), "Транслитерация [ENG]");
             return first;
         },
         IDOK, "Автор [1]", "Автор [1]{Транслитерация [RUS]}; Автор [2]{Транслитерация [ENG]}"},
        {"renumbering stops at the first root that is not numbered", "журнал", true,
         [] {
             TTreeNode* first = field(nullptr, "Автор [1]", 103);
             field(nullptr, "Автор [2]", 103);
             // Once the renumbering reaches this root it stops, so Автор [2] becomes [1] while
             // Автор [3] after it keeps its number.
             field(nullptr, "Заглавие [7]", 104);
             field(nullptr, "Автор [3]", 106);
             return first;
         },
         IDOK, "Автор [1]", "Автор [1]; Заглавие [7]; Автор [3]"},
        {"brackets without a number or with 0 are passed over", "журнал", true,
         [] {
             TTreeNode* first = field(nullptr, "Автор [1]", 103);
             // Deleting Автор [1] skips over [x], [0] and the author with no bracket without
             // changing them, then renumbers the next numbered author; only the first bracket
             // changes, so Автор [3] и [9] becomes Автор [2] и [9].
             for (const char* text : {"Автор [x]", "Автор [0]", "Автор", "Автор [3] и [9]"})
                 field(nullptr, QString::fromUtf8(text), 103);
             return first;
         },
         IDOK, "Автор [1]", "Автор [x]; Автор [0]; Автор; Автор [2] и [9]"},
        {"references are numbered too", "журнал", true,
         [] {
             TTreeNode* first = field(nullptr, "Ссылка [1]", 438);
             field(nullptr, "Ссылка [2]", 438);
             return first;
         },
         IDOK, "Ссылка [1]", "Ссылка [1]"},
        {"the title page of a book is not renumbered", "книга", false,
         [] {
             TTreeNode* first = field(nullptr, "Автор [1]", 103);
             field(nullptr, "Автор [2]", 103);
             return first;
         },
         IDOK, "Автор [1]", "Автор [2]"},
        {"a nested author-like node is not renumbered", "журнал", true,
         [] {
             TTreeNode* group = field(nullptr, "Группа", 1);
             TTreeNode* first = field(group, "Автор [1]", 1);
             field(group, "Автор [2]", 1);
             return first;
         },
         IDOK, "Автор [1]", "Группа{Автор [2]}"},
        {"a value at the root names itself", "журнал", true,
         [] {
             // Builds a node straight through the tree, bypassing FormInstrument, with FlagInfo
             // set to 1, which this case treats as a value sitting at the root with no field above
             // it.
             auto* data = new TMyData;
             data->FlagInfo = 1;
             return tree()->AddChild(nullptr, QStringLiteral("сирота"), data);
         },
         IDOK, "сирота", ""},
        {"cancel keeps everything", "журнал", false, [] { return fieldWithValue(nullptr, "Номер тома", "12", 70); },
         IDCANCEL, "Номер тома", "Номер тома{12}"},
    };
    // The modified flag is cleared before the command, so the final check sees only what delete
    // set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.kind, c.article);
        TTreeNode* node = c.build();
        tree()->Select(node);
        FormMain->Modified = 0;
        ModalScript script;
        // The question must name c.name, which for a single value is its field and for a field is
        // the field itself, as the table shows.
        script.messageBox(QStringLiteral("Подтвердите удаление элемента <") + c.name + QLatin1Char('>'), c.answer);
        FormTree->N_DelNode->trigger();
        EXPECT_EQ(script.Last().caption, QStringLiteral("Предупреждение"));
        EXPECT_EQ(script.Last().flags, 0x2031);
        EXPECT_EQ(dumpTree(), c.after);
        // Delete marks the project modified only when the answer is OK; on Cancel both the tree
        // and the flag stay as they were.
        EXPECT_EQ(FormMain->Modified, c.answer == IDOK ? 1 : 0);
    }
}

TEST_F(TreeCommands, DeleteWithoutSelectionOnlySaysSo)
{
    field(nullptr, "Номер тома", 70);
    tree()->Select(nullptr);
    FormMain->Modified = 0;
    ModalScript script;
    script.messageBox("Элемент для удаления не выбран!", IDOK);
    // Calls the click handler directly with the action as its sender, rather than triggering the
    // action.
    FormTree->N_DelNodeClick(FormTree->N_DelNode);
    EXPECT_EQ(script.Last().caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(script.Last().flags, 0x2020);
    // With nothing selected the command only warns: the tree and the modified flag are left alone.
    EXPECT_EQ(dumpTree(), QStringLiteral("Номер тома"));
    EXPECT_EQ(FormMain->Modified, 0);
}

TEST_F(TreeCommands, TheTabShowsASectionHeadWhileAnyIsLeft)
{
    struct Case
    {
        const char* what;
        // Before Раздел [RUS] is added, the case adds a section field for each of these languages
        // by pasting the clipboard text with that language shown.
        QStringList otherLanguages;  // further "Раздел" fields
        int values;                  // values of "Раздел [RUS]"
        bool wholeField;             // the field is deleted, not its value
        int image;                   // tab image afterwards
    };
    const Case cases[] = {
        {"the only section head", {}, 1, false, imgArticleTab},
        {"the only section head, deleted as a field", {}, 1, true, imgArticleTab},
        {"the English head is left", {"ENG"}, 1, false, imgSectionTab},
        {"the English head is left, the Russian one deleted as a field", {"ENG"}, 1, true, imgSectionTab},
        {"a second value keeps the head", {}, 2, false, imgSectionTab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open("журнал", true);
        const int page = FormTree->PageControl1->currentIndex();
        // Put_1_Lang_Any takes the field's language from the indicator and its value from the
        // clipboard, so both are set before each call.
        for (const QString& language : c.otherLanguages) {
            FormMain->ST_Language->setText(language);
            putOnClipboard(QStringLiteral("Physics"));
            FormInstrument->Put_1_Lang_Any(button("sbSubject"));
        }
        FormMain->ST_Language->setText(QStringLiteral("RUS"));
        putOnClipboard(QStringLiteral("Физика"));
        FormInstrument->Put_1_Lang_Any(button("sbSubject"));
        TTreeNode* head = nodeAt({"Раздел [RUS]"});
        ASSERT_NE(head, nullptr);
        for (int i = 1; i < c.values; ++i)
            value(head, "Химия");
        // A section head is present, so the tab must show the section image before any deletion.
        ASSERT_EQ(tabImageOf(page), imgSectionTab);

        // Selecting the field deletes it whole; selecting its first value deletes only that value,
        // which still removes the field when it was the only value.
        tree()->Select(c.wholeField ? head : head->Item(0));
        ModalScript script;
        script.messageBox("<Раздел [RUS]>", IDOK);
        FormTree->N_DelNodeClick(FormTree->N_DelNode);
        // Раздел [RUS] survives only when it had a second value and just one value was deleted.
        EXPECT_EQ(nodeAt({"Раздел [RUS]"}) != nullptr, c.values > 1 && !c.wholeField);
        for (const QString& language : c.otherLanguages)
            EXPECT_NE(nodeAt({"Раздел [" + language + "]"}), nullptr);
        // The tab goes back to the article image only when no section field in any language is
        // left.
        EXPECT_EQ(tabImageOf(page), c.image);
    }
}

TEST_F(TreeCommands, DeleteLeavesNoPointerToADeletedNode)
{
    // A book's title page: deleting an author there renumbers nothing, yet the author list
    // must not keep the deleted author.
    Open("книга", false);
    TTreeNode* first = field(nullptr, "Автор [1]", 103);
    TTreeNode* surname = fieldWithValue(field(first, "Транслитерация [RUS]"), "Фамилия", "Иванов", 70);
    field(nullptr, "Автор [2]", 103);
    FormInstrument->FillAuthorList();
    // Pointers to nodes about to be deleted are planted here and in the editor, so the test can
    // check that delete clears them all.
    FormMain->LevelNodes[0] = first;
    FormMain->LevelNodes[2] = surname->Parent();
    FormEdit->EditedNode = surname;

    tree()->Select(first);
    ModalScript script;
    script.messageBox("<Автор [1]>", IDOK);
    FormTree->N_DelNodeClick(FormTree->N_DelNode);

    EXPECT_EQ(dumpTree(), QStringLiteral("Автор [2]"));
    // The remaining author must be the third combo entry and its item data must point to the
    // surviving root node, not to the deleted author.
    ASSERT_EQ(FormInstrument->cbAuthor->count(), 3);
    EXPECT_EQ(FormInstrument->cbAuthor->itemText(2), QStringLiteral("Автор [2]"));
    EXPECT_EQ(FormInstrument->cbAuthor->itemData(2).value<void*>(), tree()->Root(0));
    EXPECT_EQ(FormMain->LevelNodes[0], nullptr);
    EXPECT_EQ(FormMain->LevelNodes[2], nullptr);
    EXPECT_EQ(FormEdit->EditedNode, nullptr);
}

TEST_F(TreeCommands, ShownAuthorListFollowsTheRenumbering)
{
    Open("журнал", true);
    // Each surname is the author text's last three characters, for example [2] for Автор [2], so
    // after renumbering the surname still shows where the node came from.
    for (const char* text : {"Автор [1]", "Автор [2]", "Автор [3]"})
        fieldWithValue(field(field(nullptr, QString::fromUtf8(text), 103), "Транслитерация [RUS]"), "Фамилия",
                       QString::fromUtf8(text).right(3), 70);
    // Opens the author panel so the combo is visible and the test can see that it is rebuilt while
    // shown.
    FormInstrument->sbAuthorClick(button("sbAuthor"));
    ASSERT_TRUE(FormInstrument->cbAuthor->isVisible());

    tree()->Select(nodeAt({"Автор [2]"}));
    ModalScript script;
    script.messageBox("<Автор [2]>", IDOK);
    FormTree->N_DelNodeClick(FormTree->N_DelNode);

    QStringList items;
    for (int i = 0; i < FormInstrument->cbAuthor->count(); ++i)
        items << FormInstrument->cbAuthor->itemText(i);
    // Deleting the second of three authors leaves two numbered entries after the two fixed
    // entries, with the first author selected and its surname shown.
    EXPECT_EQ(items, QStringList({"Новый автор", "Все авторы", "Автор [1]", "Автор [2]"}));
    EXPECT_EQ(FormInstrument->cbAuthor->currentIndex(), 2);
    EXPECT_EQ(FormInstrument->stFIOAuthor->text(), QStringLiteral("[1]"));
    // The former Автор [3], recognised by its surname [3], now carries the number [2].
    EXPECT_EQ(nodeAt({"Автор [2]", "Транслитерация [RUS]", "Фамилия"})->Item(0)->Text(), QStringLiteral("[3]"));
}

// --- Change language ---------------------------------------------------------------------------------

TEST_F(TreeCommands, ChangeLanguageRenamesTheFieldUnlessASiblingHasTheName)
{
    struct Case
    {
        // item points to the TFormTree language action that is triggered; refused is the name
        // reported as already taken, left empty when a rename is expected.
        const char* what;
        std::function<TTreeNode*()> build;  // returns the field to rename
        QAction* TFormTree::*item;
        QString refused;  // the name reported as existing; empty: renamed
        QString after;
    };
    // The code comes from the action caption's first three characters and replaces the first
    // bracket; the article type also loses the text after the bracket, and a numbered field such
    // as Автор [12] stays as it is with no message.
    const Case cases[] = {
        {"another language", [] { return fieldWithValue(nullptr, "Заглавие [RUS]", "Физика", 169)->Parent(); },
         &TFormTree::N_ChangeENG, "", "Заглавие [ENG]{Физика}"},
        {"its own language", [] { return field(nullptr, "Заглавие [RUS]", 169); }, &TFormTree::N_ChangeRUS,
         "Заглавие [RUS]", "Заглавие [RUS]"},
        {"a sibling's language",
         [] {
             field(nullptr, "Заглавие [ENG]", 169);
             return field(nullptr, "Заглавие [RUS]", 169);
         },
         &TFormTree::N_ChangeENG, "Заглавие [ENG]", "Заглавие [ENG]; Заглавие [RUS]"},
        {"the article type loses its name", [] { return field(nullptr, "Тип статьи  [RAR] - Научная статья", 70); },
         &TFormTree::N_ChangeENG, "", "Тип статьи  [ENG]"},
        {"the code is the caption's first three characters", [] { return field(nullptr, "Аннотация [RUS]", 202); },
         &TFormTree::N_ChangeFRE, "", "Аннотация [FRE]"},
        {"only siblings count, children stay",
         [] {
             // The group is renamed to GEO even though Автор [2] has a GEO group, because only
             // siblings of the renamed field are compared.
             TTreeNode* group = field(field(nullptr, "Автор [1]", 103), "Транслитерация [RUS]");
             fieldWithValue(group, "Фамилия", "Иванов", 70);
             field(field(nullptr, "Автор [2]", 103), "Транслитерация [GEO]");
             return group;
         },
         &TFormTree::N_ChangeGEO, "",
         "Автор [1]{Транслитерация [GEO]{Фамилия{Иванов}}}; Автор [2]{Транслитерация [GEO]}"},
        {"a numbered field is not a language field", [] { return field(nullptr, "Автор [12]", 103); },
         &TFormTree::N_ChangeGER, "", "Автор [12]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open("журнал", true);
        tree()->Select(c.build());
        const QString before = dumpTree();
        FormMain->Modified = 0;
        ModalScript script;
        if (!c.refused.isEmpty())
            script.messageBox(QLatin1Char('<') + c.refused + QLatin1Char('>'), IDOK);
        (FormTree->*c.item)->trigger();
        EXPECT_EQ(dumpTree(), c.after);
        if (!c.refused.isEmpty()) {
            EXPECT_EQ(script.Last().text, QLatin1Char('<') + c.refused + QLatin1Char('>'));
            EXPECT_EQ(script.Last().caption, QStringLiteral("Элемент уже существует !"));
            EXPECT_EQ(script.Last().flags, 0x2010);
        }
        // The modified flag is set only when the tree text actually changed, so a refusal or a
        // numbered field leaves it at 0.
        EXPECT_EQ(FormMain->Modified, before != c.after ? 1 : 0);
    }
}

// --- Edit -----------------------------------------------------------------------------------------------

TEST_F(TreeCommands, EditOpensTheDialogOfTheValuesField)
{
    struct Case
    {
        const char* what;
        const char* kind;
        bool article;
        // Each text is a field nested inside the one before it, and the one value under the last
        // field is selected for editing.
        QStringList path;  // the field; its only value is edited
        QString before;
        std::function<void(ModalScript&)> answers;
        QString after;     // the field's value afterwards
        int modified;
    };
    // Turns a dialog handler into an answer that registers it with the script under the form's
    // name.
    auto form = [](const char* name, std::function<int(ModalRequest&)> action) {
        return [name, action](ModalScript& s) { s.form(QString::fromLatin1(name), action); };
    };
    // The date dialog gets a year typed in and is confirmed; the same answer serves the issue
    // date, its older key and a book's year.
    const auto dateOk = AsUser(FormDateUni, [] {
        FormDateUni->Edit1->setText(QStringLiteral("2005"));
        FormDateUni->BB_Ok->click();
    });
    // A file field asks for a file and then asks whether to replace the data; only the file name,
    // without its folder, ends up in the value, so /data/b.pdf gives b.pdf.
    const auto replaceFile = [](const char* file) {
        return [file](ModalScript& s) {
            s.openFile(QString::fromUtf8(file));
            s.messageBox("Заменить данные?", IDYES);
        };
    };
    // Each field opens its own dialog: the pages value 1-4 is split into the two edits and
    // rejoined as 5-9, the operator value is split at the bar, and the ISSN is typed in two halves
    // and rejoined as 1234567X.
    const Case cases[] = {
        {"issue date", "журнал", false, {"Дата издания"}, "2001", form("FormDateUni", dateOk), "2005", 1},
        {"older issue date key", "журнал", false, {"Дата выпуска"}, "2001", form("FormDateUni", dateOk), "2005", 1},
        {"book year", "книга", false, {"Год издания"}, "2001", form("FormDateUni", dateOk), "2005", 1},
        {"pages of an article", "журнал", true, {"Страницы"}, "1-4",
         form("FormPages", AsUser(FormPages,
                                  [] {
                                      EXPECT_EQ(FormPages->Edit1->text(), QStringLiteral("1"));
                                      FormPages->Edit1->setText(QStringLiteral("5"));
                                      FormPages->Edit2->setText(QStringLiteral("9"));
                                      FormPages->bbOk->click();
                                  })),
         "5-9", 1},
        {"operator of a book", "книга", false, {"Исполнитель"}, "НИИ|Иванова",
         form("FormOperator", AsUser(FormOperator,
                                     [] {
                                         EXPECT_EQ(FormOperator->Edit1->text(), QStringLiteral("НИИ"));
                                         FormOperator->Edit2->setText(QStringLiteral("Петрова"));
                                         FormOperator->bbOk->click();
                                     })),
         "НИИ|Петрова", 1},
        {"ISSN", "журнал", false, {"ISSN/Код Velk"}, "12345678",
         form("FormCodeVelk", AsUser(FormCodeVelk,
                                     [] {
                                         FormCodeVelk->PageControl1->setCurrentIndex(0);
                                         FormCodeVelk->Edit1->setText(QStringLiteral("1234"));
                                         FormCodeVelk->Edit2->setText(QStringLiteral("567X"));
                                         FormCodeVelk->bbOk->click();
                                     })),
         "1234567X", 1},
        {"rubrics, cancelled", "книга", false, {"Рубрики"}, "0221 Логика",
         form("FormRubricator", AsUser(FormRubricator, [] { FormRubricator->bbCancel->click(); })), "0221 Логика", 0},
        {"article file", "журнал", true, {"Файлы", "PDF"}, "a.pdf", replaceFile("/data/b.pdf"), "b.pdf", 1},
        {"book file", "книга", true, {"Файлы", "Обложка"}, "c.jpg", replaceFile("/data/d.png"), "d.png", 1},
        {"reference, saved", "журнал", true, {"Ссылки"}, "Иванов И. Статья",
         form("FormEdit", editorAppends("Ссылки", " 2")), "Иванов И. Статья 2", 1},
        {"reference, cancelled", "журнал", true, {"Ссылки"}, "Иванов И. Статья", form("FormEdit", editorCancels()),
         "Иванов И. Статья", 0},
        {"part of a reference", "журнал", true, {"Ссылки", "Иванов И. Статья"}, "Иванов И.",
         form("FormEdit", editorAppends("Иванов И. Статья", "И.")), "Иванов И.И.", 1},
        {"any other field, saved", "журнал", false, {"Журнал [RUS]", "Название"}, "Вестник",
         form("FormEdit", editorAppends("Название", " МГУ")), "Вестник МГУ", 1},
        {"any other field, cancelled: still marked modified", "журнал", true, {"Заглавие [RUS]"}, "Физика",
         form("FormEdit", editorCancels()), "Физика", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fields are built at place 1 from the path, so the value edited is always the only child
        // of the deepest field.
        Open(c.kind, c.article);
        TTreeNode* category = nullptr;
        for (const QString& key : c.path)
            category = field(category, key, 1);
        tree()->Select(value(category, c.before));
        FormMain->Modified = 0;
        {
            // The script is kept in a block so that it lives only while the command and its
            // dialogs run.
            ModalScript script;
            c.answers(script);
            FormTree->N_EditNode->trigger();
        }
        category = nodeAt(c.path);
        ASSERT_NE(category, nullptr);
        // The field must still hold exactly one value, so an edit that added a node instead of
        // changing the existing one would fail here.
        ASSERT_EQ(category->Count(), 1);
        EXPECT_EQ(category->Item(0)->Text(), c.after);
        EXPECT_EQ(FormMain->Modified, c.modified);
        // After editing, the editor keeps no pointer to the node it edited.
        EXPECT_EQ(FormEdit->EditedNode, nullptr);
    }
}

TEST_F(TreeCommands, EditOnAFieldOrNothingOpensNothing)
{
    struct Case
    {
        const char* what;
        bool selectField;
        bool doubleClick;
        int modified;
    };
    const Case cases[] = {
        {"field: only marked modified", true, false, 1},
        {"double click on a field", true, true, 1},
        {"nothing selected: nothing happens", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open("журнал", true);
        TTreeNode* title = fieldWithValue(nullptr, "Заглавие [RUS]", "Физика", 169)->Parent();
        tree()->Select(c.selectField ? title : nullptr);
        FormMain->Modified = 0;
        ModalScript script;  // any dialog would fail the test
        if (c.doubleClick)
            Q_EMIT tree()->itemDoubleClicked(title, 0);
        else
            FormTree->N_EditNodeClick(FormTree->N_EditNode);
        EXPECT_EQ(FormMain->Modified, c.modified);
        // The tree text must stay the same in every case, since no editor opens for a field.
        EXPECT_EQ(dumpTree(), QStringLiteral("Заглавие [RUS]{Физика}"));
    }
}

TEST_F(TreeCommands, DoubleClickOnAValueOpensTheValueEditor)
{
    Open("журнал", true);
    TTreeNode* node = fieldWithValue(nullptr, "Заглавие [RUS]", "Физика", 169);
    tree()->Select(node);
    ModalScript script;
    // A double-click on a value opens the same editor as the edit command, with the field's name
    // in its caption.
    script.form("FormEdit", editorAppends("Заглавие [RUS]", " твёрдого тела"));
    Q_EMIT tree()->itemDoubleClicked(node, 0);
    EXPECT_EQ(dumpTree(), QStringLiteral("Заглавие [RUS]{Физика твёрдого тела}"));
}

// --- Collapse and expand ------------------------------------------------------------------------------

TEST_F(TreeCommands, CollapseAndExpandActOnEveryNodeOfTheCurrentTreeOnly)
{
    // The title page tree has two nodes with children, the journal field and its name field; the
    // article tree built after AddArticlePage has four: the author, the group, the surname field
    // and the title field.
    fieldWithValue(field(nullptr, "Журнал [RUS]", 4), "Название", "Вестник", 4);
    TTreeView* title = tree();
    AddArticlePage();
    fieldWithValue(field(field(nullptr, "Автор [1]", 103), "Транслитерация [RUS]"), "Фамилия", "Иванов", 70);
    fieldWithValue(nullptr, "Заглавие [RUS]", "Физика", 169);
    // The title tree is fully expanded by hand, so any command that reached beyond the current
    // tree would change its states.
    title->expandAll();

    // Records the expanded state of each node that has children, in the tree's own node order,
    // ignoring leaves, which have no state to compare.
    auto expanded = [](TTreeView* t) {
        QList<bool> states;
        for (TTreeNode* n : t->AllNodes())
            if (n->Count() > 0)
                states << n->isExpanded();
        return states;
    };
    const QList<bool> allOpen(4, true), allClosed(4, false);
    struct Step
    {
        const char* what;
        std::function<void()> act;
        QList<bool> states;
    };
    // The steps run in order and alternate collapse and expand, so each step is seen changing
    // states left by the step before it.
    const Step steps[] = {
        {"collapse button", [] { FormTree->sbCollaps->click(); }, allClosed},
        {"expand item", [] { FormTree->N_FullExpand->trigger(); }, allOpen},
        {"collapse item", [] { FormTree->N_FullCollapse->trigger(); }, allClosed},
        {"expand button", [] { FormTree->sbExpand->click(); }, allOpen},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(expanded(tree()), s.states);
        // After every step the title tree must still be fully expanded, which shows that the
        // command acted on the current tree only.
        EXPECT_EQ(expanded(title), QList<bool>({true, true}));
    }
}
