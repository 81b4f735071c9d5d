/*
 * Drives the rubricator dialog as an operator would, through its tree, its list and its buttons,
 * and checks what it stores. The fixture shows a fresh dialog before each test. Helpers turn
 * four-digit codes into tree items, list entries and stored labels, using the rubrics table and
 * the edit form's label rule. Modal runs go through ModalScript: the scripted actions run while
 * the dialog is open. The results are then read from the "Рубрики" field that FormInstrument finds
 * in the title tree.
 */
#include "rubricator/UnitRubricator.h"

#include "marking/DialogDriver.h"
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "platform/core/RtfReader.h"
#include "rubricator/core/Rubrics.h"
#include "shell/TreeNodes.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <vector>

using namespace bw;
using bw::test::AppFixture;
using bw::test::AsUser;
using bw::test::ModalScript;

namespace {

const QString kRubrics = QStringLiteral("Рубрики");

QTreeWidgetItem* node(int code)
{
    // This uses EXPECT rather than ASSERT because gtest's fatal assertions only work in void
    // functions. A missing code is reported and null is returned, so the caller fails next.
    QTreeWidgetItem* found = FormRubricator->NodeOfCode(code);
    EXPECT_NE(found, nullptr) << "no rubric " << code;
    return found;
}

// The operator selects the rubric in the tree and presses ">".
void choose(int code)
{
    FormRubricator->RubricatorTV->setCurrentItem(node(code));
    FormRubricator->sbAdd->click();
}

std::vector<int> listedCodes()
{
    std::vector<int> codes;
    for (int row = 0; row < FormRubricator->lbSelectRubrics->count(); ++row)
        codes.push_back(FormRubricator->lbSelectRubrics->item(row)->data(TFormRubricator::DataRole).toInt());
    return codes;
}

// The entry the list shows for a rubric: its four-digit code, a blank and its title.
QString entryOf(int code)
{
    // The result of findRubric is dereferenced, so the code must be in the table. For example, 315
    // gives "0315 История Азербайджана " with its trailing blank.
    return rubrics::entryText(code, rubrics::findRubric(code)->titleText());
}

// The label a stored entry gets in the document tree.
QString labelOf(int code)
{
    // Labels may be cut: labelOf(11) ends with an ellipsis, while the value's stored content keeps
    // the full entry.
    return TFormEdit::LabelOf(entryOf(code));
}

QStringList entriesOf(const std::vector<int>& codes)
{
    QStringList entries;
    for (int code : codes)
        entries << entryOf(code);
    return entries;
}

QStringList expandedSections()
{
    QStringList titles;
    QTreeWidget* tree = FormRubricator->RubricatorTV;
    // Only top-level items are looked at; subsections have no children to expand.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->isExpanded())
            titles << tree->topLevelItem(i)->text(0);
    return titles;
}

QString storedText(const TTreeNode* value)
{
    QTextDocument doc;
    // The value's Content is RTF. Reading it into a document gives the entry as plain text,
    // whatever its label shows.
    rtf::readRtf(value->Data()->Content, &doc);
    return doc.toPlainText();
}

QStringList labelsOf(const TTreeNode* category)
{
    QStringList labels;
    // A null category gives an empty list instead of being dereferenced.
    for (int i = 0; category && i < category->Count(); ++i)
        labels << category->Item(i)->Text();
    return labels;
}

TTreeNode* rubricsField()
{
    // This is null when the title tree holds no such field, as after Escape on a first run or
    // after OK with an empty list.
    return FormInstrument->FindNode(nullptr, kRubrics, false);
}

class Rubricator : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Every test runs with the project type "книга". Before FormShow, the dialog is cleared of
        // any stored field and of the tree's current item. Each test therefore starts with nothing
        // to preselect and nothing for ">" to add.
        FormMain->TypeProject = QStringLiteral("книга");
        FormRubricator->RubricNode = nullptr;
        FormRubricator->RubricatorTV->setCurrentItem(nullptr);
        FormRubricator->FormShow();
    }
    void TearDown() override
    {
        // The dialog is hidden and its field pointer cleared, so no later test starts with this
        // test's field.
        FormRubricator->hide();
        FormRubricator->RubricNode = nullptr;
        AppFixture::TearDown();
    }

    // A "Рубрики" field in the title tree whose values carry these labels.
    static TTreeNode* storedField(const QStringList& labels)
    {
        TTreeView* tree = FormTree->CurrentTree();
        // The field and its values are built directly in the current tree, the way stored rubrics
        // appear. FormShow can then preselect from their labels.
        TTreeNode* field = AddNode(tree, nullptr, kRubrics, 37, 0);
        for (const QString& label : labels)
            AddNode(tree, field, label, 1, 1);
        return field;
    }

    // The marking button, with the operator acting in the dialog.
    static void runButton(std::function<void()> user)
    {
        // The dialog runs modally, so the operator's actions are registered before the button
        // click. They run while the dialog is open, and the test goes on only after they close it.
        ModalScript script;
        script.form(QStringLiteral("FormRubricator"), AsUser(FormRubricator, std::move(user)));
        FormInstrument->sbRubricatorClick(FormInstrument->Button(QStringLiteral("sbRubricator")));
    }
};

}  // namespace

TEST_F(Rubricator, ShowsTheClassificationAsASortedTreeOfTitles)
{
    EXPECT_EQ(FormRubricator->windowTitle(), QStringLiteral("Рубрикатор Velk"));
    const struct
    {
        QAbstractButton* button;
        const char16_t* caption;
    } captions[] = {
        {FormRubricator->bbOk, u"Сохранить"}, {FormRubricator->bbCancel, u"Отменить"},
        {FormRubricator->sbAdd, u">"},        {FormRubricator->sbDel, u"<"},
        {FormRubricator->sbDelAll, u"<<"},
    };
    for (const auto& c : captions)
        EXPECT_EQ(c.button->text(), QString::fromUtf16(c.caption)) << c.button->objectName().toStdString();
    // Being the default button is what lets Return save in EnterSavesAndEscapeCancels.
    EXPECT_TRUE(FormRubricator->bbOk->isDefault());

    QTreeWidget* tree = FormRubricator->RubricatorTV;
    ASSERT_EQ(tree->topLevelItemCount(), rubrics::kSectionCount);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Автоматика. Вычислительная техника"));
    int subsections = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* section = tree->topLevelItem(i);
        if (i > 0) {
            // The check is "not less" rather than "less", so equal titles side by side are
            // allowed.
            EXPECT_FALSE(rubrics::titleLess(section->text(0), tree->topLevelItem(i - 1)->text(0))) << i;
        }
        for (int c = 0; c < section->childCount(); ++c) {
            EXPECT_EQ(section->child(c)->childCount(), 0);  // two levels only
            if (c > 0) {
                EXPECT_FALSE(rubrics::titleLess(section->child(c)->text(0), section->child(c - 1)->text(0)));
            }
        }
        subsections += section->childCount();
    }
    EXPECT_EQ(subsections, rubrics::kSubsectionCount);
    // Every rubric of the table is in the tree under its own code and title.
    for (const rubrics::Rubric& r : rubrics::table()) {
        const QTreeWidgetItem* item = FormRubricator->NodeOfCode(r.code);
        ASSERT_NE(item, nullptr) << r.code;
        EXPECT_EQ(item->text(0), r.titleText()) << r.code;
        EXPECT_EQ(item->parent() == nullptr, r.isSection()) << r.code;
    }
    // These three sections have no subsections in the table.
    for (int empty : {800, 900, 2300})
        EXPECT_EQ(node(empty)->childCount(), 0) << empty;
    EXPECT_EQ(node(0)->data(0, TFormRubricator::DataRole).toInt(), 0);
    EXPECT_EQ(node(11)->data(0, TFormRubricator::DataRole).toInt(), 11);
    // 9901 is not in the table, so the tree has no node for it.
    EXPECT_EQ(FormRubricator->NodeOfCode(9901), nullptr);
}

TEST_F(Rubricator, ChoosingKeepsTheOrderOfChoiceAndExcludesRelatives)
{
    const struct
    {
        std::vector<int> choices;
        std::vector<int> listed;
    } cases[] = {
        {{200, 221}, {221}},                      // a subsection replaces its section
        {{200, 221, 200}, {200}},                 // and the section its subsections
        {{221, 231, 300, 200}, {300, 200}},
        {{221, 11, 221}, {11, 221}},              // chosen again: once, at the end
        {{0, 11}, {11}},
        {{11, 13, 0}, {0}},
        {{300, 221, 315}, {221, 315}},
        {{5239, 1961, 4945}, {5239, 1961, 4945}}, // same title, different rubrics
        {{800, 900, 2300, 9029}, {800, 900, 2300, 9029}},
    };
    // FormShow empties the list before each case. For example, {221, 231, 300, 200} first lists
    // 221, 231 and 300. Choosing 200 then removes both subsections of section 02 and appends
    // itself, leaving {300, 200}. Two subsections of one section, like 221 and 231, do not exclude
    // each other.
    for (const auto& c : cases) {
        FormRubricator->FormShow();
        for (int code : c.choices)
            choose(code);
        EXPECT_EQ(listedCodes(), c.listed) << "after choosing " << testing::PrintToString(c.choices);
        EXPECT_EQ(FormRubricator->SelectedRubrics(), entriesOf(c.listed));
    }

    // The entries as the field stores them, trailing blank of a title included.
    const struct
    {
        int code;
        const char16_t* entry;
    } entries[] = {
        {221, u"0221 Логика"},
        {200, u"0200 Философия"},
        {315, u"0315 История Азербайджана "},
        {0, u"0000 Общественные науки в целом"},
        {11, u"0011 Современное состояние общественных наук"},
    };
    // Each entry is the code padded to four digits, a blank, and the title exactly as the table
    // holds it.
    for (const auto& e : entries) {
        FormRubricator->FormShow();
        choose(e.code);
        EXPECT_EQ(FormRubricator->SelectedRubrics(), QStringList{QString::fromUtf16(e.entry)});
    }
}

TEST_F(Rubricator, AddingNeedsASelectedNodeAndDoubleClickAdds)
{
    // SetUp left no current item, so ">" has nothing to add.
    FormRubricator->sbAdd->click();
    EXPECT_EQ(FormRubricator->lbSelectRubrics->count(), 0);

    ModalScript script;
    script.form(QStringLiteral("FormRubricator"), AsUser(FormRubricator, [] {
        QTreeWidget* tree = FormRubricator->RubricatorTV;
        QTreeWidgetItem* philosophy = node(200);
        // The dialog has to be open, hence the script. The item must also be scrolled into view
        // and the events processed before its rectangle is valid.
        tree->scrollToItem(philosophy);
        QApplication::processEvents();
        ASSERT_TRUE(tree->visualItemRect(philosophy).isValid());
        // The second click of a double click arrives as a double-click event.
        const QPoint at = tree->visualItemRect(philosophy).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QMouseEvent second(QEvent::MouseButtonDblClick, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &second);
        FormRubricator->bbCancel->click();
    }));
    // Cancel returns mrCancel but leaves the list as it was; only the next FormShow empties it.
    EXPECT_EQ(FormRubricator->ShowModal(), mrCancel);
    EXPECT_EQ(listedCodes(), std::vector<int>{200});
}

TEST_F(Rubricator, DeletingTakesOnlyTheSelectedEntry)
{
    for (int code : {221, 11, 5239})
        choose(code);
    QListWidget* list = FormRubricator->lbSelectRubrics;
    // With no current row, "<" does nothing.
    list->setCurrentRow(-1);
    FormRubricator->sbDel->click();
    EXPECT_EQ(listedCodes(), (std::vector<int>{221, 11, 5239}));

    // Row 1 holds 11, the second choice.
    list->setCurrentRow(1);
    FormRubricator->sbDel->click();
    EXPECT_EQ(listedCodes(), (std::vector<int>{221, 5239}));
    // The view does not pass the selection on: a second "<" deletes nothing.
    FormRubricator->sbDel->click();
    EXPECT_EQ(listedCodes(), (std::vector<int>{221, 5239}));

    FormRubricator->sbDelAll->click();
    EXPECT_TRUE(listedCodes().empty());
    // Both buttons do nothing on an empty list.
    FormRubricator->sbDelAll->click();
    FormRubricator->sbDel->click();
    EXPECT_TRUE(listedCodes().empty());
}

TEST_F(Rubricator, EveryShowingStartsWithAnEmptyListAndACollapsedTree)
{
    node(200)->setExpanded(true);
    choose(221);
    node(4900)->setExpanded(true);
    choose(4945);
    FormRubricator->RubricatorTV->setCurrentItem(node(221));
    ASSERT_TRUE(node(200)->isExpanded());

    // FormShow clears the list and collapses every section, even though two sections were open and
    // two rubrics listed.
    FormRubricator->FormShow();
    EXPECT_TRUE(listedCodes().empty());
    EXPECT_TRUE(expandedSections().isEmpty());
    // The subsection selected before is hidden now: its section is the selection, so ">"
    // adds what the operator sees.
    EXPECT_EQ(FormRubricator->RubricatorTV->currentItem(), node(200));
    FormRubricator->sbAdd->click();
    EXPECT_EQ(listedCodes(), std::vector<int>{200});
}

TEST_F(Rubricator, StoredValuesArePreselectedInTheirOrder)
{
    const struct
    {
        const char* what;
        QStringList labels;
        std::vector<int> listed;
    } cases[] = {
        {"labels with and without a code, cut, unknown",
         {"0221 Логика", "Без кода", "9999 Чужая рубрика", labelOf(11)},
         {221, 11}},
        {"section after its subsection", {"0221 Логика", "0200 Философия"}, {200}},
        {"subsection after its section, twice", {"0200 Философия", "0221 Логика", "0221 Логика"}, {221}},
        {"code without a title, empty value", {"0221", "0221   ", "нет данных", "02a1 Логика"}, {}},
        {"trailing blank trimmed from the label", {"0315 История Азербайджана", "0000 Общественные науки"}, {315, 0}},
    };
    // Labels are read by code alone. "0000 Общественные науки" lacks the rest of its title yet
    // still gives 0, and the cut labelOf(11) gives 11. "Без кода", the unknown 9999, and codes
    // with no title after them are dropped. Stored values then go through the same exclusion as
    // choosing: a later section replaces its subsection, and a repeated code is listed once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reset project and points the dialog at a new field of its own
        // before FormShow reads it.
        bw::test::ResetProject();
        FormRubricator->RubricNode = storedField(c.labels);
        FormRubricator->FormShow();
        EXPECT_EQ(FormRubricator->SelectedRubrics(), entriesOf(c.listed));
        EXPECT_EQ(listedCodes(), c.listed);
    }

    // Preselected rubrics are shown: their sections are open, the others stay closed.
    bw::test::ResetProject();
    FormRubricator->RubricNode = storedField({"0221 Логика", labelOf(11), "4900 Связь"});
    FormRubricator->FormShow();
    // Sections 02 and 00 open because they hold 221 and 11, and 4900 opens because it is a
    // preselected section itself. Order is not compared, hence both sorts.
    QStringList expected{node(200)->text(0), node(0)->text(0), node(4900)->text(0)};
    expected.sort();
    QStringList actual = expandedSections();
    actual.sort();
    EXPECT_EQ(actual, expected);
}

TEST_F(Rubricator, OkStoresTheChoiceInTheBooksRubricsField)
{
    runButton([] {
        EXPECT_TRUE(listedCodes().empty());
        choose(221);
        choose(11);
        choose(315);
        FormRubricator->bbOk->click();
    });
    TTreeNode* field = rubricsField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Data()->PlaceIndex, 37);
    ASSERT_TRUE(labelOf(11).endsWith(QChar(0x2026)));  // a cut label still gives its rubric
    EXPECT_EQ(labelsOf(field), QStringList({"0221 Логика", labelOf(11), "0315 История Азербайджана"}));
    ASSERT_EQ(field->Count(), 3);
    // The second value's label is cut, but its RTF content keeps the whole entry.
    EXPECT_EQ(storedText(field->Item(1)), QStringLiteral("0011 Современное состояние общественных наук"));
    // After OK the dialog no longer points at the field.
    EXPECT_EQ(FormRubricator->RubricNode, nullptr);

    // Opened again, the dialog lists the stored rubrics; Cancel keeps the field as it was,
    // whatever the list held.
    runButton([] {
        EXPECT_EQ(listedCodes(), (std::vector<int>{221, 11, 315}));
        choose(200);
        FormRubricator->sbDelAll->click();
        FormRubricator->bbCancel->click();
    });
    EXPECT_EQ(rubricsField(), field);
    EXPECT_EQ(labelsOf(field).size(), 3);

    // A changed list replaces the values, in the new order of choice.
    runButton([] {
        // The reopened list is {221, 11, 315}. Choosing 11 moves it to the end, and choosing 200
        // removes 221 and appends itself, giving {315, 11, 200}.
        choose(11);
        choose(200);
        FormRubricator->bbOk->click();
    });
    EXPECT_EQ(labelsOf(rubricsField()), QStringList({"0315 История Азербайджана", labelOf(11), "0200 Философия"}));

    // OK with an empty list removes the field.
    runButton([] {
        FormRubricator->sbDelAll->click();
        FormRubricator->bbOk->click();
    });
    EXPECT_EQ(rubricsField(), nullptr);
}

TEST_F(Rubricator, EnterSavesAndEscapeCancels)
{
    runButton([] {
        choose(9029);
        // The key goes to the tree. Escape cancels, so no field is made even though 9029 was
        // listed.
        QTest::keyClick(FormRubricator->RubricatorTV, Qt::Key_Escape);
    });
    EXPECT_EQ(rubricsField(), nullptr);

    runButton([] {
        choose(9029);
        // Return triggers bbOk, the default button, so the listed rubric is stored.
        QTest::keyClick(FormRubricator->RubricatorTV, Qt::Key_Return);
    });
    ASSERT_NE(rubricsField(), nullptr);
    EXPECT_EQ(labelsOf(rubricsField()), QStringList{labelOf(9029)});
}
