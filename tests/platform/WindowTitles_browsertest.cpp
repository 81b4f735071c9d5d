// Window titles as the window system shows them: each window's own caption, nothing added.
#include "platform/Modal.h"
#include "shell/UnitAbout.h"
#include "shell/UnitMain.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

using namespace bw;
using bw::test::AppFixture;

namespace {

// The window's _NET_WM_NAME, read by xprop as any window manager reads it.
QString WindowSystemTitle(const QWidget* window)
{
    // Forcing a UTF-8 locale matches xprop's output to the fromUtf8 decoding below.
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_NET_WM_NAME")});
    // If xprop hangs, a marker string is returned after 10 s instead of blocking the test.
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("<xprop did not answer>");
    // _NET_WM_NAME(UTF8_STRING) = "title"
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    // For `_NET_WM_NAME(UTF8_STRING) = "ab"`, eq is the blank before '=', mid(eq + 4) skips ` =
    // "`, and chopped(1) drops the closing quote, leaving ab. Escaped quotes are then restored.
    // Output of any other shape is returned whole so that the failure shows it.
    const qsizetype eq = out.indexOf(QLatin1String(" = \""));
    if (eq < 0 || !out.endsWith(QLatin1Char('"')))
        return out;
    return out.mid(eq + 4).chopped(1).replace(QLatin1String("\\\""), QLatin1String("\""));
}

// Shows a message box through the seam's real dialog and reads its title meanwhile.
QString MessageBoxTitle(const std::function<void()>& show)
{
    QString title;
    // The zero-delay timer fires inside the modal loop that show() enters, so this lambda runs
    // while the box is up. It waits up to 10 s for a modal widget, reads the title once the window
    // is exposed, and then rejects the box so that show() can return.
    QTimer::singleShot(0, [&] {
        const bool up = QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        QWidget* box = up ? QApplication::activeModalWidget() : nullptr;
        // If no modal widget appears in time, a marker string becomes the title, and the
        // expectation fails with that text.
        if (!box) {
            title = QStringLiteral("<no message box>");
            return;
        }
        if (QTest::qWaitForWindowExposed(box))
            title = WindowSystemTitle(box);
        static_cast<QDialog*>(box)->reject();
    });
    // show() blocks in the box's modal loop until the timer's reject, so title is filled in before
    // it is returned.
    show();
    return title;
}

}  // namespace

class WindowTitles : public AppFixture
{
};

TEST_F(WindowTitles, TheWindowSystemShowsEachCaptionExactly)
{
    // The window must be exposed so that its id names a mapped window that xprop can query.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormMain));
    FormMain->UpdateCaption();
    // The first comparison shows that the window system adds nothing to windowTitle(). The second
    // pins the exact caption, including its doubled blanks.
    EXPECT_EQ(WindowSystemTitle(FormMain).toStdString(), FormMain->windowTitle().toStdString());
    EXPECT_EQ(WindowSystemTitle(FormMain).toStdString(), "Brindlewick 3  - [ журнал ]  - Безымянный");

    FormAbout->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormAbout));
    EXPECT_EQ(WindowSystemTitle(FormAbout).toStdString(), "О программе");
    FormAbout->hide();

    // The first box is given its caption explicitly. ShowMessage passes none, and its box is
    // expected to carry the application's own name.
    EXPECT_EQ(MessageBoxTitle([] {
                  MessageBox(QStringLiteral("Сохраните проект!   "), QStringLiteral("Напоминание"),
                             MB_TASKMODAL | MB_ICONEXCLAMATION);
              }).toStdString(),
              "Напоминание");
    EXPECT_EQ(MessageBoxTitle([] { ShowMessage(QStringLiteral("Критических ошибок не обнаружено!")); }).toStdString(),
              "Brindlewick");
}
