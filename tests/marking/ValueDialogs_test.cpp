/*
 * Drives three modal value dialogs (pages, ISSN/code, operator) as an operator would, through
 * ModalScript: a lambda registered for a form's name runs while that form is shown modally and
 * must end it with OK, Cancel or Esc. Each run helper sets the form's value field, shows the form
 * and returns what the field holds once the form closes. The cases check how a stored value is
 * split into the edits, which typed characters the edits refuse, what Cancel and Esc leave behind,
 * and how OK joins the edits back into one value.
 */
#include "marking/DialogDriver.h"
#include "marking/UnitCodeVelk.h"
#include "marking/UnitOperator.h"
#include "marking/UnitPages.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using bw::test::AppFixture;
using bw::test::AsUser;
using bw::test::ModalScript;

namespace {

class ValueDialogs : public AppFixture
{
protected:
    // The three dialogs are hidden after every test so that none is left showing when the next
    // test begins.
    void TearDown() override
    {
        for (bw::TForm* f : std::initializer_list<bw::TForm*>{FormPages, FormCodeVelk, FormOperator})
            f->hide();
        AppFixture::TearDown();
    }
};

// Opens the pages dialog with a value, lets `user` act, and returns the value it leaves.
QString runPages(const QString& value, const std::function<void()>& user)
{
    // The script is registered before ShowModal because ShowModal returns only when the dialog
    // closes, so the user lambda is what ends the run; without a closing click the call would not
    // return.
    ModalScript script;
    script.form(QStringLiteral("FormPages"), AsUser(FormPages, user));
    FormPages->Value = value;
    FormPages->ShowModal();
    return FormPages->Value;
}

QString runCode(const QString& value, const std::function<void()>& user)
{
    ModalScript script;
    script.form(QStringLiteral("FormCodeVelk"), AsUser(FormCodeVelk, user));
    FormCodeVelk->Value = value;
    FormCodeVelk->ShowModal();
    return FormCodeVelk->Value;
}

QString runOperator(const QString& value, const std::function<void()>& user)
{
    ModalScript script;
    script.form(QStringLiteral("FormOperator"), AsUser(FormOperator, user));
    FormOperator->OperatorText = value;
    FormOperator->ShowModal();
    return FormOperator->OperatorText;
}

// Types text key by key, non-Latin letters included.
void typeInto(QWidget* edit, const QString& text)
{
    for (QChar ch : text) {
        // ASCII characters get their uppercase code as the key, which equals the Qt::Key value for
        // letters and digits (for example 'a' gives Qt::Key_A). Other characters get key 0 and
        // travel in the event's text alone, as a Cyrillic letter typed on a keyboard layout would.
        const int key = ch.unicode() < 128 ? ch.toUpper().unicode() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::sendEvent(edit, &release);
    }
}

// Pastes text into an edit as its context menu does.
void pasteInto(QLineEdit* edit, const QString& text)
{
    // Pasting goes through the clipboard and not through key events, so the dialogs' key filters
    // do not see this text.
    QGuiApplication::clipboard()->setText(text);
    edit->paste();
}

}  // namespace

// A value opens split at its first dash, so "15-17-19" shows "15" and "17-19" and is rejoined
// unchanged. Emptying the first page while the second says "20" gives an empty result.
TEST_F(ValueDialogs, PageRangesOpenSplitAtTheFirstDashAndComeBackJoined)
{
    struct Case {
        const char* in;
        const char* shown1; const char* shown2;
        const char* typed1; const char* typed2;  // nullptr: left as shown
        const char* out;
    } cases[] = {
        {"15-17-19", "15", "17-19", nullptr, nullptr, "15-17-19"},
        {"125", "125", "", nullptr, nullptr, "125"},
        {"IV-XII", "IV", "XII", nullptr, nullptr, "IV-XII"},
        {"", "", "", "12", "10", "12-10"},            // no order check
        {"5-9", "5", "9", "", "20", ""},              // a last page without a first is dropped
        {"", "", "", " 7 ", "", "7"},                 // pasted blanks are trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const QString out = runPages(QString::fromUtf8(c.in), [&] {
            EXPECT_EQ(FormPages->Edit1->text(), QLatin1String(c.shown1));
            EXPECT_EQ(FormPages->Edit2->text(), QLatin1String(c.shown2));
            // Focus goes to the second edit when a value came in, and to the first when the value
            // was empty.
            EXPECT_EQ(FormPages->focusWidget(), *c.in ? FormPages->Edit2 : FormPages->Edit1);
            if (c.typed1) {
                FormPages->Edit1->clear();
                pasteInto(FormPages->Edit1, QLatin1String(c.typed1));
            }
            if (c.typed2)
                FormPages->Edit2->setText(QLatin1String(c.typed2));
            FormPages->bbOk->click();
        });
        EXPECT_EQ(out, QLatin1String(c.out));
    }
}

// The caption names the active tree page: "Титул" before an article page is added, "Статья" after
// it.
TEST_F(ValueDialogs, PagesCaptionFollowsTheActiveTreePage)
{
    runPages(QString(), [] {
        EXPECT_EQ(FormPages->windowTitle(), QStringLiteral("Титул : Страницы"));
        FormPages->bbCancel->click();
    });
    AddArticlePage();
    runPages(QString(), [] {
        EXPECT_EQ(FormPages->windowTitle(), QStringLiteral("Статья : Страницы"));
        FormPages->bbCancel->click();
    });
}

// Each edit keeps only its own characters when typed. The pages edits drop '-', blanks, commas,
// dots and Cyrillic letters, for example "12-a Б,X" keeps "12aX". The code edits keep digits, and
// the second ISSN half also keeps 'X'.
TEST_F(ValueDialogs, KeyFiltersStopTypedCharactersButNotPastedText)
{
    struct Case { QLineEdit* edit; const char* typed; const char* kept; } cases[] = {
        {FormPages->Edit1, "12-a Б,X", "12aX"},
        {FormPages->Edit2, "xiv.5", "xiv5"},
        {FormCodeVelk->Edit1, "12-3", "123"},
        {FormCodeVelk->Edit2, "56 7X", "567X"},
        {FormCodeVelk->Edit3, "1a2-3", "123"},
    };
    for (const Case& c : cases) {
        c.edit->clear();
        typeInto(c.edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(c.edit->text(), QLatin1String(c.kept)) << c.typed;
        // Backspace passes; Ctrl+V is a control character and is stopped; the context
        // menu's paste is not filtered.
        QTest::keyClick(c.edit, Qt::Key_Backspace);
        EXPECT_EQ(c.edit->text(), QLatin1String(c.kept).chopped(1)) << c.typed;
        // '-' is refused by every edit when typed, so its appearing after paste() shows that the
        // context-menu paste is not filtered.
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        QTest::keyClick(c.edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.edit->text(), QLatin1String(c.kept).chopped(1)) << c.typed;
        c.edit->paste();
        EXPECT_TRUE(c.edit->text().endsWith(QLatin1Char('-'))) << c.typed;
    }
}

// The edit is changed to "77" before leaving, so a result equal to the input shows that neither
// Cancel nor Esc writes the edits back into the value.
TEST_F(ValueDialogs, CancelAndEscLeaveTheValueAsTheCallerSetIt)
{
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "Cancel");
        auto leave = [esc](bw::TForm* form, QLineEdit* edit, QPushButton* cancel) {
            edit->setText(QStringLiteral("77"));
            if (esc)
                QTest::keyClick(edit, Qt::Key_Escape);
            else
                cancel->click();
            EXPECT_EQ(form->ModalResult(), bw::mrCancel);
        };
        EXPECT_EQ(runPages(QStringLiteral("нет данных"),
                           [&] { leave(FormPages, FormPages->Edit1, FormPages->bbCancel); }),
                  QStringLiteral("нет данных"));
        EXPECT_EQ(runCode(QStringLiteral("12345678"),
                          [&] { leave(FormCodeVelk, FormCodeVelk->Edit2, FormCodeVelk->bbCancel); }),
                  QStringLiteral("12345678"));
        EXPECT_EQ(runOperator(QStringLiteral("ИНИОН|Петров"),
                              [&] { leave(FormOperator, FormOperator->Edit1, FormOperator->bbCancel); }),
                  QStringLiteral("ИНИОН|Петров"));
    }
}

// A value starting with "9999" opens on the code tab showing only what follows, so "99991234"
// shows "1234". Any other value opens on the ISSN tab split four and four, with the code edit set
// to "9999". OK on the code tab gives "9999" plus the code edit, so "1234567X" confirmed there
// becomes "99999999".
TEST_F(ValueDialogs, CodeDialogOpensOnTheTabOfTheStoredValue)
{
    struct Case {
        const char* in;
        int page;
        const char* e1; const char* e2; const char* e3;
        QLineEdit* focus;
        int okOnPage;  // the tab active when OK is pressed
        const char* out;
    } cases[] = {
        {"99991234", 1, "", "", "1234", FormCodeVelk->Edit3, 1, "99991234"},
        {"1234567X", 0, "1234", "567X", "9999", FormCodeVelk->Edit1, 0, "1234567X"},
        {"1234567X", 0, "1234", "567X", "9999", FormCodeVelk->Edit1, 1, "99999999"},
        {"", 0, "", "", "9999", FormCodeVelk->Edit1, 0, nullptr},
        {"123", 0, "123", "", "9999", FormCodeVelk->Edit1, 1, "99999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ModalScript script;
        script.form(QStringLiteral("FormCodeVelk"), AsUser(FormCodeVelk, [&] {
            EXPECT_EQ(FormCodeVelk->PageControl1->currentIndex(), c.page);
            EXPECT_EQ(FormCodeVelk->Edit1->text(), QLatin1String(c.e1));
            EXPECT_EQ(FormCodeVelk->Edit2->text(), QLatin1String(c.e2));
            EXPECT_EQ(FormCodeVelk->Edit3->text(), QLatin1String(c.e3));
            EXPECT_EQ(FormCodeVelk->focusWidget(), c.focus);
            FormCodeVelk->PageControl1->setCurrentIndex(c.okOnPage);
            if (c.out)
                FormCodeVelk->bbOk->click();
            else
                FormCodeVelk->bbCancel->click();
        }));
        FormCodeVelk->Value = QLatin1String(c.in);
        FormCodeVelk->ShowModal();
        // A case with no output is cancelled and must leave the input as it was.
        EXPECT_EQ(FormCodeVelk->Value, QLatin1String(c.out ? c.out : c.in));
    }
}

// OK with a short ISSN half or a short code shows a warning and keeps the dialog open. Focus goes
// to the first short edit: Edit1 when it has fewer than four characters, otherwise Edit2. The
// value stays "00000000" both while the dialog is open and after Cancel.
TEST_F(ValueDialogs, CodeDialogRefusesShortCodesAndKeepsTheValue)
{
    struct Case {
        int page;
        const char* e1; const char* e2; const char* e3;
        const char* message;
        QLineEdit* focus;
    } cases[] = {
        {0, "123", "4567", "9999", "Формат ISSN - 8 знаков!", FormCodeVelk->Edit1},
        {0, "1234", "567", "9999", "Формат ISSN - 8 знаков!", FormCodeVelk->Edit2},
        {0, "", "", "9999", "Формат ISSN - 8 знаков!", FormCodeVelk->Edit1},
        {1, "", "", "12", "Формат кода Velk - 8 цифр!", FormCodeVelk->Edit3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ModalScript script;
        script.form(QStringLiteral("FormCodeVelk"), AsUser(FormCodeVelk, [&] {
            FormCodeVelk->PageControl1->setCurrentIndex(c.page);
            FormCodeVelk->Edit1->setText(QLatin1String(c.e1));
            FormCodeVelk->Edit2->setText(QLatin1String(c.e2));
            FormCodeVelk->Edit3->setText(QLatin1String(c.e3));
            FormCodeVelk->bbOk->setFocus();  // where a mouse click leaves it
            FormCodeVelk->bbOk->click();
            EXPECT_EQ(script.Last().caption, QStringLiteral("Предупреждение"));
            EXPECT_EQ(script.Last().flags, 0x2030);
            EXPECT_TRUE(FormCodeVelk->isVisible());
            EXPECT_EQ(FormCodeVelk->focusWidget(), c.focus);
            EXPECT_EQ(FormCodeVelk->Value, QStringLiteral("00000000"));
            FormCodeVelk->bbCancel->click();
        }));
        // The message-box answer is registered before ShowModal, because the warning is raised
        // from inside the modal run when bbOk is clicked.
        script.messageBox(QString::fromUtf8(c.message), bw::IDOK);
        FormCodeVelk->Value = QStringLiteral("00000000");
        FormCodeVelk->ShowModal();
        EXPECT_EQ(FormCodeVelk->Value, QStringLiteral("00000000"));
    }
    // An empty code edit is the code "9999" alone.
    EXPECT_EQ(runCode(QString(), [] {
        FormCodeVelk->PageControl1->setCurrentIndex(1);
        FormCodeVelk->Edit3->clear();
        FormCodeVelk->bbOk->click();
    }), QStringLiteral("9999"));
}

// The fourth character in the first ISSN half moves focus to the second half on its own. A
// lowercase 'x' is stored as typed.
TEST_F(ValueDialogs, FourthCharacterOfTheIssnMovesOnToTheSecondHalf)
{
    runCode(QString(), [] {
        QTest::keyClicks(FormCodeVelk->Edit1, QStringLiteral("123"));
        EXPECT_EQ(FormCodeVelk->focusWidget(), FormCodeVelk->Edit1);
        QTest::keyClicks(FormCodeVelk->Edit1, QStringLiteral("4"));
        EXPECT_EQ(FormCodeVelk->focusWidget(), FormCodeVelk->Edit2);
        QTest::keyClicks(FormCodeVelk->Edit2, QStringLiteral("567x"));
        FormCodeVelk->bbOk->click();
    });
    EXPECT_EQ(FormCodeVelk->Value, QStringLiteral("1234567x"));
}

// The value is split at the first bar into organisation and name, so "A|B|C" shows "A" and "B|C".
// Blanks are trimmed, and an empty name gives the organisation alone. The cases run in order and
// depend on each other: after the second case empties the organisation (result ""), the name
// "Петров П.П." stays in Edit2, and a third value without a bar is joined with it again.
TEST_F(ValueDialogs, OperatorIsOrganisationAndNameJoinedByABar)
{
    struct Case {
        const char* in;
        const char* shown1; const char* shown2;
        const char* typed1; const char* typed2;  // nullptr: left as shown
        const char* out;
    } cases[] = {
        {"ИНИОН РАН|Петров П.П.", "ИНИОН РАН", "Петров П.П.", nullptr, nullptr, "ИНИОН РАН|Петров П.П."},
        {"ИНИОН РАН|Петров П.П.", "ИНИОН РАН", "Петров П.П.", "", nullptr, ""},
        // Without "|" the name of the last closing stays and is joined again.
        {"ГПНТБ", "ГПНТБ", "Петров П.П.", nullptr, nullptr, "ГПНТБ|Петров П.П."},
        {"", "", "", "  ГПНТБ ", "", "ГПНТБ"},
        {"", "", "", " ГПНТБ ", " Сидоров С.С. ", "ГПНТБ|Сидоров С.С."},
        {"A|B|C", "A", "B|C", nullptr, nullptr, "A|B|C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const QString out = runOperator(QString::fromUtf8(c.in), [&] {
            EXPECT_EQ(FormOperator->Edit1->text(), QString::fromUtf8(c.shown1));
            EXPECT_EQ(FormOperator->Edit2->text(), QString::fromUtf8(c.shown2));
            EXPECT_EQ(FormOperator->focusWidget(), FormOperator->Edit1);
            if (c.typed1)
                FormOperator->Edit1->setText(QString::fromUtf8(c.typed1));
            if (c.typed2)
                FormOperator->Edit2->setText(QString::fromUtf8(c.typed2));
            FormOperator->bbOk->click();
        });
        EXPECT_EQ(out, QString::fromUtf8(c.out));
    }
}
