/*
 * Drives the shared TFormDateUni dialog as its caller does: run registers a ModalScript answer
 * built by AsUser, sets Value, calls ShowModal and reads Value back, while the lambda acts in the
 * shown dialog like an operator. Message boxes raised inside are answered from the same script in
 * the order they were queued. Because one global dialog instance serves every case, the tests also
 * check that each opening starts only from the value passed in.
 */
#include "marking/DialogDriver.h"
#include "marking/UnitDateUni.h"
#include "support/AppFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using bw::test::AppFixture;
using bw::test::AsUser;
using bw::test::ModalScript;

namespace {

class DateDialog : public AppFixture
{
protected:
    void TearDown() override
    {
        // The dialog instance outlives each test, so it is hidden here and the next test finds it
        // closed.
        FormDateUni->hide();
        AppFixture::TearDown();
    }
};

TFormDateUni* F()
{
    return FormDateUni;
}

// Returns the indexes of the checked rows in ascending order, whatever order they were clicked in.
std::vector<int> checkedRows(const QListWidget* list)
{
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            rows.push_back(i);
    return rows;
}

// Clicks the check box of an item, as the operator does.
void clickCheck(QListWidget* list, int row)
{
    // The click lands half a row height in from the left edge, over the indicator and not the
    // label, so it toggles the check just as a mouse click would.
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + r.height() / 2, r.center().y()));
}

// Opens the dialog with a value as the field handler does; `script` may hold answers
// to the messages the user's actions raise.
QString run(ModalScript& script, const QString& value, const std::function<void()>& user, bool answered = false)
{
    // With answered set, the caller has already queued the form answer and any message-box answers
    // on the script, so none is added here and user may be empty.
    if (!answered)
        script.form(QStringLiteral("FormDateUni"), AsUser(F(), user));
    F()->Value = value;
    F()->ShowModal();
    return F()->Value;
}

QString run(const QString& value, const std::function<void()>& user)
{
    // This script lives only for this call, so answers cannot carry over between openings.
    ModalScript script;
    return run(script, value, user);
}

}  // namespace

TEST_F(DateDialog, OpenedValuesAreShownAndWrittenBack)
{
    // As the cases show, codes 01–12 are month rows 0–11, 21–24 season rows 0–3 and 31 upward
    // quarter rows; "20010315" opens on page 0 with month row 2 and day 15. Only the active page's
    // checks are written back.
    struct Case {
        const char* in;
        int page;
        const char* year1; const char* year2; const char* day1; const char* day2;
        std::vector<int> months, seasons, quarters;
        const char* out;
    } cases[] = {
        {"2001", 0, "2001", "", "", "", {}, {}, {}, "2001"},
        {"200121/22", 1, "2001", "", "", "", {}, {0, 1}, {}, "200121/22"},
        // The month of the second date sits on a page that is not active: it is ignored.
        {"200131/200202", 2, "2001", "2002", "", "", {1}, {}, {0}, "200131/2002"},
        {"20010315", 0, "2001", "", "15", "", {2}, {}, {}, "20010315"},
        {"20010201/0315", 0, "2001", "", "01", "15", {1, 2}, {}, {}, "20010201/0315"},
        {"200111/200202", 0, "2001", "2002", "", "", {1, 10}, {}, {}, "200111/200202"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const QString out = run(QLatin1String(c.in), [&] {
            EXPECT_EQ(F()->PageControl1->currentIndex(), c.page);
            EXPECT_EQ(F()->Edit1->text(), QLatin1String(c.year1));
            EXPECT_EQ(F()->Edit2->text(), QLatin1String(c.year2));
            EXPECT_EQ(F()->Edit3->text(), QLatin1String(c.day1));
            EXPECT_EQ(F()->Edit4->text(), QLatin1String(c.day2));
            EXPECT_EQ(checkedRows(F()->CheckListBox1), c.months);
            EXPECT_EQ(checkedRows(F()->CheckListBox2), c.seasons);
            EXPECT_EQ(checkedRows(F()->CheckListBox3), c.quarters);
            EXPECT_EQ(F()->focusWidget(), F()->Edit1);
            EXPECT_FALSE(F()->Edit3->isVisible());
            F()->BB_Ok->click();
        });
        EXPECT_EQ(out, QLatin1String(c.out));
    }
}

TEST_F(DateDialog, ASecondYearAloneBecomesTheFirst)
{
    // The dialog moves a lone second year into the first edit on OK before it closes.
    EXPECT_EQ(run(QString(), [] {
        F()->Edit2->setText(QStringLiteral("2001"));
        F()->BB_Ok->click();
        EXPECT_EQ(F()->Edit1->text(), QStringLiteral("2001"));
        EXPECT_EQ(F()->Edit2->text(), QString());
    }), QStringLiteral("2001"));
}

TEST_F(DateDialog, BadYearsAreRefusedAndCancelGivesBackTheOpenedValue)
{
    const QString format = QStringLiteral("Формат года - четыре цифры!");
    const QString bad = QStringLiteral("Некорректное значение!");
    // "1699" and "1600" have four digits but are refused as values, while "999", "170" and an
    // empty first year fail the four-digit format; focus returns to the offending edit.
    struct Case { const char* year1; const char* year2; QString message; QLineEdit* focus; } cases[] = {
        {"1699", "", bad, F()->Edit1},
        {"999", "", format, F()->Edit1},
        {"", "", format, F()->Edit1},
        {"2001", "170", format, F()->Edit2},
        {"2001", "1600", bad, F()->Edit2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " " + c.year1 + "/" + c.year2);
        ModalScript script;
        script.form(QStringLiteral("FormDateUni"), AsUser(F(), [&] {
            F()->Edit1->setText(QLatin1String(c.year1));
            F()->Edit2->setText(QLatin1String(c.year2));
            F()->BB_Ok->setFocus();  // where a mouse click leaves it
            F()->BB_Ok->click();
            EXPECT_EQ(script.Last().caption, QStringLiteral("Предупреждение"));
            EXPECT_EQ(script.Last().flags, 0x2030);
            EXPECT_TRUE(F()->isVisible());
            EXPECT_EQ(F()->focusWidget(), c.focus);
            // The value field stays empty while the dialog is open, and cancel puts the opened
            // value back, as the run below checks.
            EXPECT_EQ(F()->Value, QString());
            F()->bbCancel->click();
        }));
        // The refusal message queued after the form answer is acknowledged with IDOK, and the
        // dialog then stays open.
        script.messageBox(c.message, bw::IDOK);
        // "200103" is the value the cancelled dialog must give back unchanged.
        EXPECT_EQ(run(script, QStringLiteral("200103"), {}, true), QStringLiteral("200103"));
    }
}

TEST_F(DateDialog, PastedTextThatIsNoNumberIsReportedAndTheDialogStaysOpen)
{
    ModalScript script;
    script.form(QStringLiteral("FormDateUni"), AsUser(F(), [&] {
        F()->Edit1->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("20O1"));
        // Pasting skips the digit-only key filter, so text containing the letter O reaches the
        // edit and is caught only on OK.
        F()->Edit1->paste();
        EXPECT_EQ(F()->Edit1->text(), QStringLiteral("20O1"));
        F()->BB_Ok->setFocus();
        F()->BB_Ok->click();
        EXPECT_TRUE(F()->isVisible());
        EXPECT_EQ(F()->focusWidget(), F()->Edit1);
        F()->Edit1->setText(QStringLiteral("2001"));
        F()->BB_Ok->click();
    }));
    script.messageBox(QStringLiteral("'20O1' не является целым числом"), bw::IDOK);
    // The first OK is refused; after the correction the second OK returns "2001", not the opened
    // "1999".
    EXPECT_EQ(run(script, QStringLiteral("1999"), {}, true), QStringLiteral("2001"));
}

TEST_F(DateDialog, ChecksGiveCodesInListOrderAndAThirdIsRefused)
{
    EXPECT_EQ(run(QStringLiteral("2001"), [] {
        // Codes come out in list order, so checking row 11 before row 0 still gives "01/12"; a
        // third check is undone.
        clickCheck(F()->CheckListBox1, 11);
        clickCheck(F()->CheckListBox1, 0);
        EXPECT_EQ(checkedRows(F()->CheckListBox1), (std::vector<int>{0, 11}));
        clickCheck(F()->CheckListBox1, 5);
        EXPECT_EQ(checkedRows(F()->CheckListBox1), (std::vector<int>{0, 11}));
        F()->BB_Ok->click();
    }), QStringLiteral("200101/12"));

    EXPECT_EQ(run(QStringLiteral("2001"), [] {
        F()->PageControl1->setCurrentIndex(1);
        // Row 1 is the third click and is refused, leaving rows 2 and 3 and the code "23/24".
        for (int row : {3, 2, 1})
            clickCheck(F()->CheckListBox2, row);
        EXPECT_EQ(checkedRows(F()->CheckListBox2), (std::vector<int>{2, 3}));
        // Space checks as the mouse does, and under the same rule.
        F()->CheckListBox2->setCurrentRow(0);
        QTest::keyClick(F()->CheckListBox2, Qt::Key_Space);
        EXPECT_EQ(checkedRows(F()->CheckListBox2), (std::vector<int>{2, 3}));
        F()->BB_Ok->click();
    }), QStringLiteral("200123/24"));
}

TEST_F(DateDialog, EveryOpeningStartsFromTheValueAlone)
{
    run(QStringLiteral("200133"), [] {
        F()->Edit2->setText(QStringLiteral("2005"));
        F()->BB_Ok->click();
    });
    // The saved value keeps the quarter and the second year; the next opening must show none of
    // it.
    EXPECT_EQ(F()->Value, QStringLiteral("200133/2005"));
    run(QStringLiteral("2002"), [] {
        EXPECT_EQ(F()->PageControl1->currentIndex(), 0);
        EXPECT_EQ(checkedRows(F()->CheckListBox3), std::vector<int>{});
        EXPECT_EQ(F()->Edit2->text(), QString());
        F()->bbCancel->click();
    });
}

TEST_F(DateDialog, EveryWayOutButSavePutsBackTheOpenedState)
{
    enum Way { CancelButton, Esc, TitleBar };
    for (const Way way : {CancelButton, Esc, TitleBar}) {
        SCOPED_TRACE(way);
        // Each way out must give mrCancel, and after closing the edits, page and checks still show
        // what "200121/2002" opened with: first year 2001, second 2002, season page, row 0.
        const QString out = run(QStringLiteral("200121/2002"), [way] {
            F()->Edit1->setText(QStringLiteral("1999"));
            F()->Edit2->clear();
            clickCheck(F()->CheckListBox2, 3);
            F()->PageControl1->setCurrentIndex(2);
            if (way == CancelButton)
                F()->bbCancel->click();
            else if (way == Esc)
                QTest::keyClick(F()->Edit1, Qt::Key_Escape);
            else
                F()->close();
            EXPECT_EQ(F()->ModalResult(), bw::mrCancel);
        });
        EXPECT_EQ(out, QStringLiteral("200121/2002"));
        EXPECT_EQ(F()->Edit1->text(), QStringLiteral("2001"));
        EXPECT_EQ(F()->Edit2->text(), QStringLiteral("2002"));
        EXPECT_EQ(F()->PageControl1->currentIndex(), 1);
        EXPECT_EQ(checkedRows(F()->CheckListBox2), std::vector<int>{0});
    }
}

TEST_F(DateDialog, YearAndDayEditsTakeDigitsOnly)
{
    for (QLineEdit* edit : {F()->Edit1, F()->Edit2, F()->Edit3, F()->Edit4}) {
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("2a0-0 1"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Letters, minus and blanks are refused, so only digits arrive and stop at maxLength: with
        // a length of 4, "2001" then Backspace leaves "200"; with 2, "20" then Backspace leaves
        // "2".
        EXPECT_EQ(edit->text(), QString::fromLatin1("2001").left(edit->maxLength() - 1)) << edit->objectName().toStdString();
    }
}
