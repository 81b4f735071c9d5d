#include "platform/DocConverter.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSource.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QFile>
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
    static QString pageText(TPageSource* page)
    {
        QString text;
        bool done = false;
        page->CppWebBrowser->WebView()->page()->toPlainText([&](const QString& result) {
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
