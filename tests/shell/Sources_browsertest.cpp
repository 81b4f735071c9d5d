#include "converter/DocConverter.h"
#include "platform/TStatusBar.h"
#include "platform/TWebBrowser.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSource.h"
#include "support/AppFixture.h"
#include "support/LocalListener.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

namespace {
constexpr int kBoundMs = 20000;  // generous bound for anything the engine does asynchronously
}

class SourcesInBrowser : public AppFixture
{
protected:
    QString writePage(const char* name, const QString& html)
    {
        QFile file(tempDir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return file.fileName();
    }
    // "Открыть источник" on a file; a wait that outlives the bound is ended from outside
    // and fails the test, so a hang never blocks the run.
    TPageSource* openSource(const QString& path)
    {
        ModalScript script;
        script.openFile(path);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, FormMain, [] {
            ADD_FAILURE() << "the open command is still waiting";
            if (auto* page = qobject_cast<TPageSource*>(FormMain->PageControlSource->currentWidget()))
                page->CppWebBrowser->Stop();
        });
        watchdog.start(3 * kBoundMs);
        FormMain->NSourceOpenClick(FormMain->tbOpenSource);
        return qobject_cast<TPageSource*>(FormMain->PageControlSource->currentWidget());
    }
    static QString pageText(TPageSource* page) { return pageText(page->CppWebBrowser); }
    static QString pageText(TWebBrowser* browser)
    {
        QString text;
        bool done = false;
        browser->WebView()->page()->toPlainText([&](const QString& result) {
            text = result;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, kBoundMs))
            ADD_FAILURE() << "the page gave no text";
        return text;
    }

    void TearDown() override
    {
        while (FormMain->PageControlSource->count() > 1)
            delete FormMain->PageControlSource->widget(1);
        AppFixture::TearDown();
    }
};

TEST_F(SourcesInBrowser, ZoomOnAWordPageChecksItsRadioItemAndThirtyLeavesThemAlone)
{
    auto* page = new TPageSource(FormMain);
    const int index = FormMain->PageControlSource->addTab(page, "report.doc");
    FormMain->PageControlSource->setCurrentIndex(index);
    page->SourceKind = 1;
    QAction* item80 = FormMain->findChild<QAction*>("N80pr");
    QAction* item30 = FormMain->findChild<QAction*>("N30pr");
    FormMain->N100prClick(item80);
    FormMain->pmSourcePopup();
    EXPECT_TRUE(FormMain->NScale->isEnabled());
    EXPECT_TRUE(FormMain->NMoveToProject->isEnabled());
    EXPECT_TRUE(item80->isChecked());
    FormMain->N100prClick(item30);
    EXPECT_EQ(page->Zoom, 30);
    FormMain->pmSourcePopup();
    EXPECT_TRUE(item80->isChecked());
    EXPECT_FALSE(item30->isCheckable());
}


// A page whose script opens a window while it loads: the script's window is refused and
// the open command ends with the page itself shown.
TEST_F(SourcesInBrowser, OpeningAPageThatOpensAWindowWhileLoadingFinishes)
{
    const QString other = writePage("other.html", QStringLiteral("<p>Другая страница</p>"));
    const QString path = writePage(
        "opener.html",
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>window.open('%1');</script>"
                       "</head><body><p>Открывающая страница</p><img src=\"missing.png\"></body></html>")
            .arg(QUrl::fromLocalFile(other).toString()));

    TPageSource* page = openSource(path);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->CppWebBrowser->Busy());
    EXPECT_EQ(page->Hint(), path);
    EXPECT_EQ(page->CppWebBrowser->LocationURL(), QUrl::fromLocalFile(path).toString());
    EXPECT_EQ(FormMain->StatusBarMain->PanelText(1), QString());
    EXPECT_EQ(FormMain->Modified, 1);
}

// A document that never finishes loading (a converter that never returns): Esc ends the
// wait, the page stays as far as it got and the status text is cleared.
TEST_F(SourcesInBrowser, EscInterruptsAWaitThatNeverEnds)
{
    QFile script(tempDir.filePath(QStringLiteral("soffice")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 120\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QString path = QStringLiteral(BW_FIXTURES "/web/sample.rtf");

    auto* page = new TPageSource(FormMain);
    page->CppWebBrowser->Converter()->setProgram(script.fileName());
    FormMain->PageControlSource->setCurrentIndex(FormMain->PageControlSource->addTab(page, "sample.rtf"));
    FormMain->StatusBarMain->SetPanelText(1, QStringLiteral("Загрузка документа ..."));

    // Esc while the wait runs, at whatever has the focus, as the operator's key goes.
    QTimer::singleShot(300, FormMain, [] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : FormMain;
        QTest::keyClick(target, Qt::Key_Escape);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, FormMain, [page] {
        ADD_FAILURE() << "the wait did not end";
        page->CppWebBrowser->Stop();
    });
    watchdog.start(3 * kBoundMs);

    page->CppWebBrowser->Navigate(path);
    ASSERT_TRUE(page->CppWebBrowser->Busy());
    EXPECT_FALSE(page->CppWebBrowser->WaitWhileBusy());
    EXPECT_FALSE(page->CppWebBrowser->Busy());
    EXPECT_FALSE(page->CppWebBrowser->Converter()->isRunning());
    EXPECT_EQ(FormMain->StatusBarMain->PanelText(1), QString());
    EXPECT_EQ(FormMain->PageControlSource->currentWidget(), page);
}

// Enter or keypad Enter in the address box, pressed as the operator's key arrives (at the
// widget that has the focus), loads what was typed: an address new to the list as well as
// one of its entries. The key itself adds no history entry and chooses no entry (which
// would load the address a second time); the status says the document is loading.
TEST_F(SourcesInBrowser, EnterInTheAddressBoxLoadsTheTypedAddress)
{
    const QString known = QUrl::fromLocalFile(writePage("known.html", QStringLiteral("<p>Известная</p>"))).toString();
    const QString fresh = QUrl::fromLocalFile(writePage("fresh.html", QStringLiteral("<p>Новая</p>"))).toString();
    FormMain->NURLClick(nullptr);
    TWebBrowser* browser = FormMain->UrlBrowser();
    QComboBox* box = FormMain->cmbUrl;
    box->clear();
    box->addItem(QStringLiteral("http://example.invalid/"));
    box->addItem(known);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormMain));
    // The operator clicks into the box. A bare X server without a window manager may not
    // hand the window the focus; keys go by the application's active window, so that is
    // set as a window manager would.
    const auto focusBox = [box] {
        FormMain->activateWindow();
        QApplication::setActiveWindow(FormMain);
        box->setFocus(Qt::MouseFocusReason);
        return QApplication::focusWidget() != nullptr;
    };

    struct Case { const char* name; QString address; Qt::Key key; Qt::KeyboardModifiers modifiers; } cases[] = {
        {"a new address, Enter", fresh, Qt::Key_Return, Qt::NoModifier},
        {"an entry of the list, keypad Enter", known, Qt::Key_Enter, Qt::KeypadModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(focusBox());
        box->lineEdit()->clear();
        QTest::keyClicks(QApplication::focusWidget(), c.address);
        ASSERT_EQ(box->currentText(), c.address);
        ASSERT_FALSE(browser->Busy());
        const QStringList history = [box] {
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            return items;
        }();
        FormMain->StatusBarMain->SetPanelText(1, QString());
        QSignalSpy complete(browser, &TWebBrowser::DocumentComplete);

        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        EXPECT_TRUE(browser->Busy());
        EXPECT_EQ(FormMain->StatusBarMain->PanelText(1), QStringLiteral("Загрузка документа ..."));
        EXPECT_EQ(box->count(), history.size());
        EXPECT_EQ(box->itemText(0), history.value(0));
        ASSERT_TRUE(complete.wait(kBoundMs) || complete.count() > 0);
        EXPECT_EQ(browser->LocationURL(), c.address);
        EXPECT_EQ(complete.count(), 1);

        // Leaving the box afterwards loads nothing again.
        browser->WebView()->setFocus(Qt::OtherFocusReason);
        EXPECT_FALSE(browser->Busy());
    }
    // The completed loads put the new address into the history, once.
    EXPECT_EQ(box->findText(fresh), 0);
    EXPECT_EQ(box->count(), 3);

    // An entry chosen from the list still loads.
    ASSERT_TRUE(focusBox());
    box->setEditText(QStringLiteral("http://www."));
    box->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kBoundMs));
    box->view()->setCurrentIndex(box->model()->index(box->findText(known), 0));
    QSignalSpy complete(browser, &TWebBrowser::DocumentComplete);
    QTest::keyClick(QApplication::activePopupWidget()->focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(browser->Busy());
    ASSERT_TRUE(complete.wait(kBoundMs) || complete.count() > 0);
    EXPECT_EQ(browser->LocationURL(), known);
}

// A huge local page keeps the engine's renderer busy long after Stop; the page typed next
// is shown once it is free. The address box then reads that page's address, not the huge
// one's, and the load's end leaves the progress bar empty.
TEST_F(SourcesInBrowser, AddressBoxShowsThePageShownAfterAStoppedHugePage)
{
    QString huge = QStringLiteral("<!DOCTYPE html><html><body>");
    huge.reserve(200000);
    for (int i = 0; i < 25000; ++i)
        huge += QStringLiteral("<div>");
    huge += QStringLiteral("глубоко</body></html>");
    const QString slow = QUrl::fromLocalFile(writePage("slow.html", huge)).toString();
    const QString issue = QUrl::fromLocalFile(writePage("issue.html", QStringLiteral("<p>Выпуск</p>"))).toString();
    FormMain->NURLClick(nullptr);
    TWebBrowser* browser = FormMain->UrlBrowser();
    const auto typeAndEnter = [](const QString& address) {
        FormMain->cmbUrl->setEditText(address);
        FormMain->cmbUrlKeyDown(Qt::Key_Return);
    };

    typeAndEnter(slow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->WebView()->url().toString() == slow; }, kBoundMs));
    FormMain->tbStopClick(FormMain->tbStop);
    typeAndEnter(issue);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !browser->Busy() && browser->WebView()->url().toString() == issue; }, 6 * kBoundMs));
    EXPECT_EQ(FormMain->cmbUrl->currentText().toStdString(), issue.toStdString());
    EXPECT_EQ(browser->LocationURL().toStdString(), issue.toStdString());
    EXPECT_TRUE(pageText(browser).contains(QStringLiteral("Выпуск")));
    EXPECT_EQ(FormMain->StatusBarMain->PanelText(1), QString());
    EXPECT_EQ(FormMain->ProgressBar1->value(), 0);
}

// The progress bar shows a load while it runs and is empty at its end, as at the end of a
// save: a source page, and in the URL browser a page that loads, one that fails and one
// that is stopped.
TEST_F(SourcesInBrowser, EveryLoadEndsWithAnEmptyProgressBar)
{
    QProgressBar* bar = FormMain->ProgressBar1;
    int highest = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) { highest = std::max(highest, value); });

    TPageSource* page = openSource(writePage("source.html", QStringLiteral("<p>Источник</p>")));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->CppWebBrowser->Busy());
    EXPECT_EQ(highest, 100);
    EXPECT_EQ(bar->value(), 0);

    bw::test::LocalListener held("HTTP/1.1 200 OK\r\n");  // headers that never end
    ASSERT_TRUE(held.IsListening());
    quint16 closedPort = 0;
    {
        QTcpServer probe;  // a port nobody listens on once the probe is gone
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    FormMain->NURLClick(nullptr);
    TWebBrowser* browser = FormMain->UrlBrowser();
    const QString urls[] = {QUrl::fromLocalFile(writePage("loads.html", QStringLiteral("<p>Страница</p>"))).toString(),
                            QStringLiteral("http://127.0.0.1:%1/fails").arg(closedPort)};
    for (const QString& url : urls)
    {
        SCOPED_TRACE(url.toStdString());
        highest = 0;
        QSignalSpy complete(browser, &TWebBrowser::DocumentComplete);
        FormMain->cmbUrl->setEditText(url);
        FormMain->cmbUrlKeyDown(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !complete.isEmpty() && !browser->Busy(); }, kBoundMs));
        EXPECT_GT(highest, 0);
        EXPECT_EQ(bar->value(), 0);
    }

    QSignalSpy complete(browser, &TWebBrowser::DocumentComplete);
    FormMain->cmbUrl->setEditText(held.Url(QStringLiteral("held")));
    FormMain->cmbUrlKeyDown(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.Requests().isEmpty(); }, kBoundMs));
    FormMain->tbStopClick(FormMain->tbStop);
    EXPECT_EQ(bar->value(), 0);
    // The engine's own word on the stopped load comes later and leaves the bar empty.
    ASSERT_TRUE(complete.wait(kBoundMs) || !complete.isEmpty());
    EXPECT_EQ(bar->value(), 0);
}
