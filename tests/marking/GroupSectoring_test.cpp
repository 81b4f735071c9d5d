/*
 * Tests the group-marking dialog FormGroupSectoring, which writes the pages field and the
 * article-type field into every article page of the project in one pass. The fixture creates
 * article pages with AddArticlePage and edits their trees directly with AddNode. The run helper
 * drives the modal dialog through a ModalScript: the scripted callback makes the choices, presses
 * bbOk, checks that the dialog is still open, and closes it with bbCancel. The static helpers
 * PagesFromFileName and ArticleTypeCaption are checked on their own against tables of inputs and
 * expected results. Every other check reads the article trees back by exact root caption, so the
 * captions below must match what the dialog writes.
 */
#include "marking/DialogDriver.h"
#include "marking/UnitGroupSectoring.h"
#include "marking/UnitInstrument.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QTest>

using namespace bw::test;
using bw::ModalRequest;

namespace {

// Root captions are matched by exact text in root() and values(), so a spelling change here breaks
// every lookup.
const QString kPages = QStringLiteral("Страницы");
const QString kFiles = QStringLiteral("Файлы");

// Article numbers passed to the helpers are FormTree page indices. Page 0 is the title page, and
// the articles start at 1.
class GroupSectoring : public AppFixture
{
protected:
    // Adds n articles; the title page is active afterwards.
    static void addArticles(int n)
    {
        for (int i = 0; i < n; ++i)
            AddArticlePage();
        activate(0);
    }

    // Both calls are made so that the page index and the shown view agree before a test reads
    // currentIndex or marks through FormInstrument, which writes to the current tree.
    static void activate(int page)
    {
        FormTree->SetActivePage(page);
        FormTree->UpdatePageView();
    }

    static TTreeView* tree(int article) { return FormTree->Article(article)->TV_Article; }

    // Walks the top-level nodes in order and returns the first one whose caption matches. It
    // returns nullptr when no root has that caption, and values() reports that case as {"-"}.
    static TTreeNode* root(int article, const QString& text)
    {
        for (int i = 0; i < tree(article)->RootCount(); ++i)
            if (tree(article)->Root(i)->Text() == text)
                return tree(article)->Root(i);
        return nullptr;
    }

    // Captions are returned in tree order, so comparisons against a list also check the order of
    // the roots.
    static QStringList rootTexts(int article)
    {
        QStringList texts;
        for (int i = 0; i < tree(article)->RootCount(); ++i)
            texts << tree(article)->Root(i)->Text();
        return texts;
    }

    // The values of a field of an article; {"-"} when the field is missing.
    static QStringList values(int article, const QString& key)
    {
        const TTreeNode* field = root(article, key);
        if (!field)
            return {"-"};
        QStringList texts;
        // A field with no children gives an empty list, which differs from the {"-"} of a missing
        // field; the tests rely on telling these apart.
        for (int i = 0; i < field->Count(); ++i)
            texts << field->Item(i)->Text();
        return texts;
    }

    // An existing field with this caption is reused, so repeated calls add more values under one
    // field. place is used only when the field is first created.
    static void addValue(int article, const QString& key, int place, const QString& value)
    {
        TTreeNode* field = root(article, key);
        if (!field)
            field = AddNode(tree(article), nullptr, key, place, 0);
        AddNode(tree(article), field, value, 1, 1);
    }

    static void attachFile(int article, const QString& type, const QString& name)
    {
        // A new kFiles root is created on every call rather than an existing one reused, so the
        // tests call this at most once per article.
        TTreeNode* files = AddNode(tree(article), nullptr, kFiles, 400, 0);
        AddNode(tree(article), AddNode(tree(article), files, type, 400, 0), name, 1, 1);
    }

    // Runs the dialog as the operator would: choose, press "Разметить", look, close.
    static void run(const std::function<void()>& choose, const std::function<void()>& afterRun = {})
    {
        // The script is registered before ShowModal so that the callback runs inside the modal
        // loop. afterRun sees the dialog after bbOk has done its work and while the dialog is
        // still open.
        ModalScript script;
        script.form("FormGroupSectoring", AsUser(FormGroupSectoring, [&] {
            choose();
            FormGroupSectoring->bbOk->click();
            EXPECT_TRUE(FormGroupSectoring->isVisible());
            if (afterRun)
                afterRun();
            // bbOk leaves the dialog open, so bbCancel is what ends ShowModal; its result is not
            // checked here.
            FormGroupSectoring->bbCancel->click();
        }));
        FormGroupSectoring->ShowModal();
    }
};

}  // namespace

// By the table, the text from the last dot onward is ignored. The first two runs of digits then
// become "first-second", one run stands alone, and no run gives an empty string. For example,
// "v3_12-19.pdf" keeps "v3_12-19", whose runs are 3, 12 and 19, giving "3-12". Leading zeros are
// kept, and any non-digit, including an en dash, separates two runs.
TEST_F(GroupSectoring, PagesComeFromTheDigitsOfTheFileName)
{
    struct Case { const char* name; const char* pages; } cases[] = {
        {"12-19.pdf", "12-19"},
        {"020_027.pdf", "020-027"},
        {"art_007-015.pdf", "007-015"},
        {"intro.pdf", ""},
        {"p7.pdf", "7"},
        {"v3_12-19.pdf", "3-12"},
        {"1.2.pdf", "1-2"},
        {"12", "12"},
        {"s.12-19", ""},  // the digits are in the extension
        {".pdf", ""},
        {"", ""},
        {"Статья 5 стр 12.htm", "5-12"},
        {"12–19 стр.pdf", "12-19"},  // an en dash between the pages
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormGroupSectoring::PagesFromFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.pages))
            << c.name;
}

// By the table, the text is trimmed and the code is whatever comes before the first hyphen. The
// caption is the fixed prefix, the code in brackets, a space, and then the rest from that hyphen
// on. For example, " REV-Обзор " gives code REV and the rest "-Обзор", and a second hyphen stays
// inside the rest.
TEST_F(GroupSectoring, ArticleTypeCaptionsCarryTheCodeAndTheName)
{
    struct Case { const char* text; const char* caption; } cases[] = {
        {"RAR - Научная статья", "Тип статьи  [RAR] - Научная статья"},
        {"CNF - Материалы конференций", "Тип статьи  [CNF] - Материалы конференций"},
        {" REV-Обзор ", "Тип статьи  [REV] -Обзор"},
        {"SCO - Краткое сообщение - дополнение", "Тип статьи  [SCO] - Краткое сообщение - дополнение"},
        // A typed code without a name is the code alone; no code marks nothing.
        {"RAR", "Тип статьи  [RAR] "},
        {" - Научная статья", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormGroupSectoring::ArticleTypeCaption(QString::fromUtf8(c.text)), QString::fromUtf8(c.caption))
            << c.text;
}

// The choices set before ShowModal must be cleared when the dialog is shown. CheckBox2 enables
// ComboBox1 and CheckBox3, so clicking it twice checks both directions.
TEST_F(GroupSectoring, ShowingResetsTheChoicesAndTheTypeBoxEnablesItsControls)
{
    FormGroupSectoring->SetItemIndex(1);
    FormGroupSectoring->CheckBox2->setChecked(true);
    FormGroupSectoring->CheckBox3->setChecked(true);
    ModalScript script;
    script.form("FormGroupSectoring", AsUser(FormGroupSectoring, [] {
        EXPECT_EQ(FormGroupSectoring->ItemIndex(), -1);
        EXPECT_FALSE(FormGroupSectoring->CheckBox2->isChecked());
        EXPECT_FALSE(FormGroupSectoring->CheckBox3->isChecked());
        EXPECT_FALSE(FormGroupSectoring->ComboBox1->isEnabled());
        EXPECT_FALSE(FormGroupSectoring->CheckBox3->isEnabled());
        FormGroupSectoring->CheckBox2->click();
        EXPECT_TRUE(FormGroupSectoring->ComboBox1->isEnabled());
        EXPECT_TRUE(FormGroupSectoring->CheckBox3->isEnabled());
        FormGroupSectoring->CheckBox2->click();
        EXPECT_FALSE(FormGroupSectoring->ComboBox1->isEnabled());
        EXPECT_FALSE(FormGroupSectoring->CheckBox3->isEnabled());
        // Escape closes the dialog as a cancel, which the mrCancel result below confirms.
        QTest::keyClick(FormGroupSectoring, Qt::Key_Escape);
    }));
    EXPECT_EQ(FormGroupSectoring->ShowModal(), bw::mrCancel);
}

TEST_F(GroupSectoring, NothingChosenClosesTheDialogAndChangesNothing)
{
    addArticles(2);
    FormMain->Modified = 0;
    ModalScript script;
    // Unlike run(), this presses only bbOk. With no pages item chosen and no type ticked, the
    // press writes nothing, as Modified staying 0 shows.
    script.form("FormGroupSectoring", AsUser(FormGroupSectoring, [] { FormGroupSectoring->bbOk->click(); }));
    FormGroupSectoring->ShowModal();
    EXPECT_TRUE(rootTexts(1).isEmpty());
    EXPECT_TRUE(rootTexts(2).isEmpty());
    EXPECT_EQ(FormMain->Modified, 0);
}

// Item 0 numbers the articles in page order, so article i gets the single value i. The number
// replaces the first value ("77" or the text value), fills the field that has no value, and
// creates the field at place 37 for articles 1 and 5.
TEST_F(GroupSectoring, PagesNumberedThroughReplaceEachFirstValue)
{
    addArticles(5);
    addValue(2, kPages, 37, "77");
    addValue(3, kPages, 37, QStringLiteral("нет данных"));
    AddNode(tree(4), nullptr, kPages, 37, 0);  // a field without a value
    activate(3);
    FormMain->Modified = 0;
    // The active page is 3 before the run and must still be 3 both inside the dialog and
    // afterwards.
    run([] { FormGroupSectoring->SetItemIndex(0); },
        [] {
            EXPECT_EQ(FormGroupSectoring->ItemIndex(), 0);
            EXPECT_EQ(FormTree->PageControl1->currentIndex(), 3);
        });
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(values(i, kPages), QStringList{QString::number(i)}) << i;
        EXPECT_EQ(root(i, kPages)->Data()->PlaceIndex, 37) << i;
    }
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 3);
    EXPECT_EQ(FormMain->Modified, 1);
}

TEST_F(GroupSectoring, PagesFromAttachedFilesLeaveArticlesWithoutDigitsAlone)
{
    addArticles(6);
    attachFile(1, "PDF", "12-19.pdf");
    attachFile(2, "PDF", "020_027.pdf");
    attachFile(3, "PDF", "intro.pdf");
    addValue(3, kPages, 37, "5-9");
    attachFile(4, "PDF", "p7.pdf");
    addValue(4, kPages, 37, "1-2");
    // Article 5: the name is longer than the node's label shows.
    {
        // FormInstrument adds nodes to the current tree, so article 5 is activated first. The
        // expected "045-052" can only come from the full stored name.
        activate(5);
        TTreeNode* files = FormInstrument->AddNode(nullptr, kFiles, 400);
        FormInstrument->AddValueNode(FormInstrument->AddNode(files, "PDF", 400),
                                     "Ivanov_Petrov_Sidorov_Journal_article_045-052.pdf", false);
    }
    // Article 6: no file at all.
    activate(0);
    run([] { FormGroupSectoring->SetItemIndex(1); });
    EXPECT_EQ(values(1, kPages), QStringList{"12-19"});
    EXPECT_EQ(values(2, kPages), QStringList{"020-027"});
    EXPECT_EQ(values(3, kPages), QStringList{"5-9"});
    // An existing pages value is replaced whenever the file name yields digits.
    EXPECT_EQ(values(4, kPages), QStringList{"7"});
    EXPECT_EQ(values(5, kPages), QStringList{"045-052"});
    // Article 6 has no file, so it gets no pages field at all.
    EXPECT_EQ(values(6, kPages), QStringList{"-"});
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 0);
}

// Without CheckBox3, the type is added only to articles that have none, at place 70 and with no
// children. With CheckBox3, every existing type is replaced. A text that gives no code leaves
// everything unchanged, even when replacing is on.
TEST_F(GroupSectoring, ArticleTypeKeepsOrReplacesExistingTypes)
{
    const QString review = QStringLiteral("Тип статьи  [REV] - Обзорная статья");
    const QString conference = QStringLiteral("Тип статьи  [CNF] - Материалы конференций");
    addArticles(3);
    AddNode(tree(1), nullptr, review, 70, 0);
    // The returned closure captures by value because run() calls it later, from inside the modal
    // script.
    auto chooseType = [](const QString& text, bool replace) {
        return [text, replace] {
            FormGroupSectoring->CheckBox2->click();
            FormGroupSectoring->ComboBox1->setEditText(text);
            if (replace)
                FormGroupSectoring->CheckBox3->click();
        };
    };

    run(chooseType(QStringLiteral("CNF - Материалы конференций"), false));
    EXPECT_EQ(rootTexts(1), QStringList{review});
    for (int i : {2, 3}) {
        EXPECT_EQ(rootTexts(i), QStringList{conference}) << i;
        EXPECT_EQ(tree(i)->Root(0)->Data()->PlaceIndex, 70);
        EXPECT_EQ(tree(i)->Root(0)->Count(), 0);
    }

    run(chooseType(QStringLiteral("RAR - Научная статья"), true));
    for (int i : {1, 2, 3})
        EXPECT_EQ(rootTexts(i), QStringList{"Тип статьи  [RAR] - Научная статья"}) << i;

    // A text that names no code leaves the types as they are.
    run(chooseType(QStringLiteral(" - "), true));
    for (int i : {1, 2, 3})
        EXPECT_EQ(rootTexts(i), QStringList{"Тип статьи  [RAR] - Научная статья"}) << i;
}

TEST_F(GroupSectoring, BothFieldsInOneRunAndNoArticlesNoPass)
{
    // Without articles nothing runs, not even on the title page.
    run([] {
        FormGroupSectoring->SetItemIndex(0);
        FormGroupSectoring->CheckBox2->click();
    });
    // With no article pages, nothing is written, not even into the title tree.
    EXPECT_EQ(FormTree->TV_Title->RootCount(), 0);

    // With two articles, the pages field comes before the type in each tree. By the expected
    // caption, ComboBox1 index 0 is the RAR entry.
    addArticles(2);
    run([] {
        FormGroupSectoring->SetItemIndex(0);
        FormGroupSectoring->CheckBox2->click();
        FormGroupSectoring->ComboBox1->setCurrentIndex(0);
    });
    for (int i : {1, 2})
        EXPECT_EQ(rootTexts(i), QStringList({kPages, "Тип статьи  [RAR] - Научная статья"})) << i;
}
