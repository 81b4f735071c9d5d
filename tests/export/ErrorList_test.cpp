/*
 * Tests the error list form: how a row is built from a page, a place and a signed code, the error
 * and warning counters, rows added while the list is hidden, jumping to a row's page, and closing
 * and re-docking the list's panel. Before each test the fixture clears the previous run with
 * ResetRun and shows the list through the main form's view command, so lvError is visible and its
 * rows have real rectangles to click. TearDown runs the view command again and then hides
 * PanelError, so the next test starts from the same docked, hidden state. Tests reach rows by
 * their top-level index and click them at the centre of their visual rectangle.
 */
#include "export/UnitError.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QSignalSpy>
#include <QTest>

using bw::test::AppFixture;

class ErrorList : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Rows and counters left by an earlier test would break the zero checks at the start of
        // each test; ResetRun empties the list and zeroes both counters, as the first test shows.
        FormError->ResetRun();
        // Shows the list docked in its panel, as the last test checks. ClickRow and visualItemRect
        // need a visible, laid-out list.
        FormMain->NViewErrorClick(nullptr);
    }

    void TearDown() override
    {
        // Back to the state of the first show: docked, with its site hidden.
        FormMain->NViewErrorClick(nullptr);
        // The view command shows the panel again, so the panel is hidden only after it runs.
        FormMain->PanelError->hide();
        AppFixture::TearDown();
    }

    // QTreeWidget::topLevelItem returns nullptr for an index past the last row, so callers must
    // stay within the rows they added.
    static QTreeWidgetItem* Row(int index) { return FormError->lvError->topLevelItem(index); }

    // Clicks the row as the user does.
    static void ClickRow(int index)
    {
        QTreeWidget* list = FormError->lvError;
        // A row that is not laid out has an empty rectangle, and a click at its centre would miss.
        // This relies on the list being shown.
        const QRect rect = list->visualItemRect(Row(index));
        // Item views take their mouse input on the viewport, not on the tree widget itself, so the
        // click is sent there.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(ErrorList, RowsShowKindPlaceAndMessageOfTheirCode)
{
    EXPECT_EQ(FormError->lvError->topLevelItemCount(), 0);
    EXPECT_EQ(FormError->ErrorCount, 0);
    EXPECT_EQ(FormError->WarningCount, 0);

    // The sign of the code picks the kind and image: positive codes are errors (image 5), negative
    // ones are warnings (image 6). The message comes from the absolute value. For example, 200
    // gives "Максимальный размер 200 символов" and -500 gives the 500 form, while 7 and -7 have no
    // message. These five cases give 3 errors and 2 warnings.
    struct Case { int page; const char* place; int code; const char* kind; const char* message; int image; } cases[] = {
        {0, "Титульный лист -> Исполнитель", 1, "Ошибка", "Обязательное поле", 5},
        {3, "Статья 3 -> Заглавие [ENG]", 200, "Ошибка", "Максимальный размер 200 символов", 5},
        {2, "Статья 2 -> Аннотация [RUS]", -500, "Предупреждение", "Максимальный размер 500 символов", 6},
        {1, "Статья 1 -> Страницы", 7, "Ошибка", "", 5},
        {1, "Статья 1 -> Страницы", -7, "Предупреждение", "", 6},
    };
    // Rows are expected in the order they were added: row i is checked against cases[i].
    for (const auto& c : cases)
        FormError->AddError(c.page, QString::fromUtf8(c.place), c.code);

    ASSERT_EQ(FormError->lvError->topLevelItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto& c = cases[i];
        QTreeWidgetItem* row = Row(i);
        EXPECT_EQ(row->text(0), QString::fromUtf8(c.kind)) << c.code;
        EXPECT_EQ(row->text(1), QString::fromUtf8(c.place)) << c.code;
        EXPECT_EQ(row->text(2), QString::fromUtf8(c.message)) << c.code;
        // PageIndexRole stores the page that a click or Enter on the row jumps to.
        EXPECT_EQ(row->data(0, TFormError::PageIndexRole).toInt(), c.page) << c.code;
        EXPECT_EQ(row->data(0, TFormError::ImageRole).toInt(), c.image) << c.code;
        EXPECT_FALSE(row->icon(0).isNull()) << c.code;
    }
    EXPECT_EQ(FormError->ErrorCount, 3);
    EXPECT_EQ(FormError->WarningCount, 2);
    // The kind column shows its longest kind whole: the list needs no more room for it.
    QTreeWidget* list = FormError->lvError;
    // Saves the width, asks Qt for the width the contents need, checks that the saved width is at
    // least that, and then restores it so the list is left as it was.
    const int shown = list->columnWidth(0);
    list->resizeColumnToContents(0);
    EXPECT_GE(shown, list->columnWidth(0));
    list->setColumnWidth(0, shown);

    // ResetRun empties both the rows and the counters that AddError raised.
    FormError->ResetRun();
    EXPECT_EQ(FormError->lvError->topLevelItemCount(), 0);
    EXPECT_EQ(FormError->ErrorCount, 0);
    EXPECT_EQ(FormError->WarningCount, 0);
}

TEST_F(ErrorList, RowsAddedWhileTheListIsHiddenAreLaidOutWhenItIsShown)
{
    // Closing the form hides lvError, so the 30 rows below are added to a list that is not
    // visible.
    FormError->close();
    ASSERT_FALSE(FormError->lvError->isVisible());
    for (int page = 0; page < 30; ++page)
        FormError->AddError(page, QStringLiteral("Статья %1 -> Страницы").arg(page), 1);
    FormMain->NViewErrorClick(nullptr);
    ASSERT_TRUE(FormError->lvError->isVisible());
    // Starting at -1 lets the first row pass even when its top is 0. Each row after it must then
    // sit strictly lower than the one before, which fails if rows added while hidden overlap.
    int above = -1;
    for (int i = 0; i < 30; ++i) {
        const QRect rect = FormError->lvError->visualItemRect(Row(i));
        EXPECT_FALSE(rect.isEmpty()) << i;
        EXPECT_GT(rect.top(), above) << i;
        above = rect.top();
    }
    // A click at row 0's centre selects only that row if the rectangles are real.
    ClickRow(0);
    EXPECT_EQ(FormError->lvError->selectedItems().value(0), Row(0));
}

TEST_F(ErrorList, ClickAndEnterJumpToTheRowsPageWithoutTheUsersChangeHandler)
{
    // With two article pages, the tabs are 0 (title), 1 and 2, so row 0 (page 2) and row 1 (page
    // 0) both point at existing tabs.
    AddArticlePage();
    AddArticlePage();
    FormTree->SetActivePage(0);
    // Brings PanelNumArticle in line with page 0 before any jump, so the later texts show that the
    // page view followed each jump.
    FormTree->UpdatePageView();
    FormError->AddError(2, QStringLiteral("Статья 2 -> Страницы"), 1);
    FormError->AddError(0, QStringLiteral("Титульный лист -> Исполнитель"), 1);
    // The spy must still read zero after both jumps: the list changes the current tab without
    // currentChanged reaching any handler.
    QSignalSpy changes(FormTree->PageControl1, &QTabWidget::currentChanged);

    ClickRow(0);
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 2);
    EXPECT_EQ(FormMain->PanelNumArticle->text(), QStringLiteral("2"));  // the page view followed

    FormError->lvError->setCurrentItem(Row(1));
    // Row 1 holds page 0, whose panel text is "тл" rather than a number.
    QTest::keyClick(FormError->lvError, Qt::Key_Return);
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 0);
    EXPECT_EQ(FormMain->PanelNumArticle->text(), QStringLiteral("тл"));

    // Another key does nothing.
    FormError->lvError->setCurrentItem(Row(0));
    // Space is not one of the keys that jump, so the index stays at 0 even though row 0 (page 2)
    // is current.
    QTest::keyClick(FormError->lvError, Qt::Key_Space);
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 0);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ErrorList, RowOfAPageThatIsGoneOnlyRefreshesTheView)
{
    // Only pages 0 and 1 exist, so the row for page 2 and the row for page -1 both point past the
    // tabs.
    AddArticlePage();
    FormError->AddError(2, QStringLiteral("Статья 2 -> Страницы"), 1);
    FormError->AddError(-1, QStringLiteral("?"), 1);
    // The marking panel shown does not belong to the active page until the refresh.
    FormMain->PanelNumArticle->setText(QString());

    // For both rows the active tab stays at 1, the page AddArticlePage left active, and only the
    // panel text is written again from it.
    for (int row : {0, 1}) {
        FormError->lvError->setCurrentItem(Row(row));
        FormError->lvErrorDblClick();
        EXPECT_EQ(FormTree->PageControl1->currentIndex(), 1) << row;
        EXPECT_EQ(FormMain->PanelNumArticle->text(), QStringLiteral("1")) << row;
    }

    // Without a selected row nothing happens.
    FormError->lvError->clearSelection();
    FormMain->PanelNumArticle->setText(QString());
    FormError->lvErrorDblClick();
    EXPECT_EQ(FormMain->PanelNumArticle->text(), QString());
}

TEST_F(ErrorList, ClosingTheListHidesItDockedOrFloatingAndTheViewCommandDocksItBack)
{
    // Docked first, then floating: closing must hide the panel in both cases, and the view command
    // must bring it back docked each time.
    for (const bool floating : {false, true})
    {
        SCOPED_TRACE(floating ? "floating" : "docked");
        FormMain->PanelError->setFloating(floating);  // as a drag out of the site leaves it
        // Docked() reports the opposite of the panel's floating state.
        ASSERT_EQ(FormError->Docked(), !floating);
        FormError->close();
        EXPECT_TRUE(FormMain->PanelError->isHidden());
        EXPECT_FALSE(FormError->isVisible());

        FormMain->NViewErrorClick(nullptr);
        EXPECT_TRUE(FormError->Docked());
        EXPECT_TRUE(FormError->isVisible());
        // After the view command the form sits inside PanelError again.
        EXPECT_EQ(FormError->parentWidget(), FormMain->PanelError);
        // The panel belongs to PanelPages' bottom area, not to any area of the main window.
        EXPECT_EQ(FormMain->dockWidgetArea(FormMain->PanelError), Qt::NoDockWidgetArea);
        EXPECT_EQ(FormMain->PanelPages->dockWidgetArea(FormMain->PanelError), Qt::BottomDockWidgetArea);
    }
}
