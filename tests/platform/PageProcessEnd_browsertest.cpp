// The engine's process that shows a page ends (killed from here as the system's memory
// killer would): the control says so instead of staying blank, its wait ends, and the page
// can be loaded again by Refresh or by the message page's link. An XML file too large for
// the engine's tree is shown as text.
#include "platform/TWebBrowser.h"
#include "support/EngineProcess.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

using bw::test::KilledProcessMessage;
using bw::test::KillPageProcess;
using bw::test::ShownPageText;
using bw::test::WaitForShownText;

const QString kFixtures = QStringLiteral(BW_FIXTURES "/web/");
constexpr int kBoundMs = 60000;  // generous bound for anything the engine does asynchronously

class PageProcessEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        browser = std::make_unique<TWebBrowser>();
        browser->setFixedSize(800, 600);
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        // Where the control's page was when it reported each document complete.
        QObject::connect(browser.get(), &TWebBrowser::DocumentComplete, browser.get(),
                         [this] { reportedOn << browser->WebView()->url(); });
    }

    // Navigates and waits; a wait that outlives the bound is stopped from outside and
    // fails the test, so a hang never blocks the run.
    bool open(const QString& path)
    {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool hung = false;
        QObject::connect(&watchdog, &QTimer::timeout, browser.get(), [&] {
            hung = true;
            browser->Stop();
        });
        watchdog.start(kBoundMs);
        browser->Navigate(path);
        browser->WaitWhileBusy();
        return !hung;
    }

    // Clicks the first link of the shown page as the operator would.
    void clickLink()
    {
        QVariantList xy;
        bool done = false;
        browser->WebView()->page()->runJavaScript(
            QStringLiteral("(function(){var r=document.querySelector('a').getBoundingClientRect();"
                           "return [r.left + r.width / 2, r.top + r.height / 2];})()"),
            QWebEngineScript::ApplicationWorld, [&](const QVariant& result) {
                xy = result.toList();
                done = true;
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kBoundMs));
        ASSERT_EQ(xy.size(), 2);
        QTest::mouseClick(browser->WebView()->focusProxy(), Qt::LeftButton, {},
                          QPoint(xy.at(0).toInt(), xy.at(1).toInt()));
    }

    std::unique_ptr<TWebBrowser> browser;
    QList<QUrl> reportedOn;
};

}  // namespace

// A page from a file and a converted document: the message names the document and why,
// the control keeps its location, and both Refresh and the message's link show it again.
TEST_F(PageProcessEnd, TheTabSaysSoAndLoadsThePageAgain)
{
    const struct
    {
        const char* file;
        const char* text;
    } cases[] = {{"page1.html", "Обычный полужирный курсив"}, {"sample.rtf", "Заглавие статьи"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const QString path = kFixtures + QLatin1String(c.file);
        const QString location = QUrl::fromLocalFile(path).toString();
        ASSERT_TRUE(open(path));
        ASSERT_TRUE(ShownPageText(*browser).contains(QString::fromUtf8(c.text)));
        const QUrl shown = browser->WebView()->url();

        for (const char* again : {"Refresh", "link"})
        {
            SCOPED_TRACE(again);
            reportedOn.clear();
            ASSERT_TRUE(KillPageProcess(*browser));
            ASSERT_TRUE(WaitForShownText(*browser, KilledProcessMessage())) << ShownPageText(*browser).toStdString();
            const QString message = ShownPageText(*browser);
            EXPECT_TRUE(message.contains(QStringLiteral("Документ не может быть показан")));
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
            EXPECT_EQ(browser->LocationURL(), location);
            // The message page was reported, never the blank page of the ended process.
            EXPECT_EQ(reportedOn.size(), 1);
            EXPECT_FALSE(reportedOn.contains(shown));

            reportedOn.clear();
            if (QLatin1String(again) == QLatin1String("Refresh"))
                browser->Refresh();
            else
                clickLink();
            ASSERT_TRUE(WaitForShownText(*browser, QString::fromUtf8(c.text)));
            EXPECT_EQ(browser->LocationURL(), location);
            EXPECT_EQ(browser->WebView()->url(), shown);
            EXPECT_EQ(reportedOn, QList<QUrl>{shown});
        }
        // The history holds what the tab showed: back from the page shown again is the message.
        EXPECT_TRUE(browser->WebView()->history()->canGoBack());
    }
}

// Each way the process ends gives its own reason.
TEST_F(PageProcessEnd, TheMessageSaysHowTheProcessEnded)
{
    const struct
    {
        int signal;
        const char* reason;
    } cases[] = {
        {SIGKILL, "был остановлен (другой программой или системой)"},
        {SIGTERM, "был остановлен (другой программой или системой)"},
        {SIGSEGV, "аварийно завершился (так бывает, когда странице не хватает памяти)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.signal);
        ASSERT_TRUE(open(kFixtures + QStringLiteral("page1.html")));
        ASSERT_TRUE(KillPageProcess(*browser, c.signal));
        EXPECT_TRUE(WaitForShownText(*browser, QString::fromUtf8(c.reason))) << ShownPageText(*browser).toStdString();
    }
}

// The process ends while the page still loads: the wait for it ends with the message, and
// the load that died is not reported as done.
TEST_F(PageProcessEnd, AWaitForThePageEndsWhenItsProcessEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Large enough that the engine lays it out for a while after taking it on.
    QFile big(dir.filePath(QStringLiteral("big.html")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><table>");
    for (int i = 0; i < 300000; ++i)
        big.write(QStringLiteral("<tr><td>Строка %1</td><td><b>текст</b></td></tr>\n").arg(i).toUtf8());
    big.write("</table></body></html>");
    big.close();
    const QUrl bigUrl = QUrl::fromLocalFile(big.fileName());

    ASSERT_TRUE(open(kFixtures + QStringLiteral("page1.html")));
    reportedOn.clear();
    bool killed = false;
    QTimer killer;
    QObject::connect(&killer, &QTimer::timeout, browser.get(), [&] {
        if (!killed && browser->Busy() && browser->WebView()->url() == bigUrl)
            killed = KillPageProcess(*browser);
    });
    killer.start(5);
    ASSERT_TRUE(open(big.fileName())) << "the wait did not end";
    killer.stop();
    ASSERT_TRUE(killed) << "the page loaded before its process could be killed";
    ASSERT_TRUE(WaitForShownText(*browser, KilledProcessMessage())) << ShownPageText(*browser).toStdString();
    EXPECT_EQ(browser->LocationURL(), bigUrl.toString());
    EXPECT_FALSE(reportedOn.contains(bigUrl));
    EXPECT_EQ(reportedOn.size(), 1);
}

// An XML file larger than the engine's tree takes is shown as text, its start only beyond
// the second limit, both from a typed path and from a clicked link; smaller ones stay a tree.
TEST_F(PageProcessEnd, XmlFilesTooLargeForTheTreeAreShownAsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString text = QStringLiteral("<?xml version=\"1.0\" standalone=\"no\" ?>\r\n<journal>\r\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("  <article><title>Статья %1</title></article>\r\n").arg(i);
    text += QStringLiteral("</journal>\r\n");
    const QByteArray bytes = QByteArray("\xFF\xFE", 2) +
                             QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QString xml = dir.filePath(QStringLiteral("journal_unicode.xml"));
    QFile file(xml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const qint64 size = bytes.size();

    const QString tooLarge = QStringLiteral("слишком велик");
    const struct
    {
        const char* what;
        qint64 tree;
        qint64 text;
        bool asText;
        bool whole;  // its end is shown
    } cases[] = {
        {"as large as the tree takes", size, 100, false, true},
        {"larger: text, whole", size - 1, size, true, true},
        {"larger still: its start", size - 1, 4000, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        browser->SetXmlLimits(c.tree, c.text);
        ASSERT_TRUE(open(xml));
        const QString shown = ShownPageText(*browser);
        EXPECT_EQ(shown.contains(tooLarge), c.asText) << shown.left(300).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Статья 0"))) << shown.left(300).toStdString();
        EXPECT_EQ(shown.contains(QStringLiteral("Статья 199")), c.whole);
        EXPECT_EQ(shown.contains(QStringLiteral("Показано начало файла")), c.asText && !c.whole);
        EXPECT_EQ(browser->LocationURL(), QUrl::fromLocalFile(xml).toString());
    }

    // A link to it goes to the same text page.
    const QString links = dir.filePath(QStringLiteral("links.html"));
    QFile linkPage(links);
    ASSERT_TRUE(linkPage.open(QIODevice::WriteOnly));
    linkPage.write("<!DOCTYPE html><html><body><p><a href=\"journal_unicode.xml\">XML</a></p></body></html>");
    linkPage.close();
    browser->SetXmlLimits(size - 1, 4000);
    ASSERT_TRUE(open(links));
    reportedOn.clear();
    clickLink();
    ASSERT_TRUE(WaitForShownText(*browser, tooLarge));
    EXPECT_EQ(browser->LocationURL(), QUrl::fromLocalFile(xml).toString());
}
