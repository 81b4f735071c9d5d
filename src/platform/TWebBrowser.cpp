#include "platform/TWebBrowser.h"

#include "converter/DocConverter.h"
#include "platform/Modal.h"
#include "converter/core/ChildProcess.h"
#include "platform/core/ReadableFile.h"
#include "converter/core/RunFolders.h"
#include "platform/core/XmlFileText.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineHistoryItem>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <functional>

#include <sys/stat.h>

namespace {

bool hasSuffix(const QString& path, const char* suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

// Scripts run on web pages only. A page from a file (a source, a converted document, a
// preview, an XML file, a message page) or made from text shows without them: without a
// script a page cannot read a file, open a socket, a peer connection or a window, nor
// send anything anywhere.
bool runsScripts(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// An address the engine does not show itself (mail, news, another program's): the desktop
// opens it.
bool opensOutside(const QUrl& url)
{
    static const QStringList shown = {
        QStringLiteral("http"),   QStringLiteral("https"),      QStringLiteral("file"),
        QStringLiteral("data"),   QStringLiteral("about"),      QStringLiteral("blob"),
        QStringLiteral("qrc"),    QStringLiteral("filesystem"), QStringLiteral("view-source"),
        QStringLiteral("chrome"), QStringLiteral("chrome-error"), QStringLiteral("devtools"),
        QStringLiteral("javascript"), QStringLiteral("ws"),     QStringLiteral("wss"),
    };
    const QString scheme = url.scheme().toLower();
    return !scheme.isEmpty() && !shown.contains(scheme);
}

using ResourceType = QWebEngineUrlRequestInfo::ResourceType;

// The path with every link followed, when it names a regular file; empty otherwise (a
// missing file, a broken link, a folder, a pipe, a device, a socket). Looks at names and
// status only: nothing is opened, so a pipe never waits for its writer here.
QString regularFileResolved(const QString& path, qint64* size = nullptr)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return {};
    struct stat st;
    if (::stat(QFile::encodeName(resolved).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    if (size)
        *size = st.st_size;
    return resolved;
}

// An XML file too large for the engine's XML tree (see TWebBrowser::kXmlTreeBytes).
bool isLargeXml(const QString& path, qint64 treeBytes, qint64* size = nullptr)
{
    if (!hasSuffix(path, "xml"))
        return false;
    const qint64 bytes = QFileInfo(path).size();
    if (size)
        *size = bytes;
    return bytes > treeBytes;
}

// How many processes the system has killed for want of memory since it started (in any
// memory group); -1 where it does not say.
qint64 oomKillCount()
{
    QFile file(QStringLiteral("/proc/vmstat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name("oom_kill ");
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().toLongLong();
    return -1;
}

// What a page from a file may take in of its files (pictures, style sheets, fonts, its
// icon), in all: the engine reads each whole into memory, and a sparse file costs its
// writer nothing on the disk (a converted page can name any number of 4 GB files its
// LibreOffice left). Media are read piece by piece and do not count.
constexpr qint64 kLocalPageBytes = qint64(512) << 20;

// The folder a page from a file stands in, links followed (with a trailing slash); empty
// when it cannot be resolved.
QString resolvedFolderOf(const QUrl& page)
{
    const QString folder = QFileInfo(QFileInfo(page.toLocalFile()).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// What a page from a file may load besides itself: what it shows (images, style sheets,
// fonts, media, its icon) from its own folder and the folders below it. Both sides are
// compared with links followed: a link inside the folder that leads out of it (to a file,
// or to a folder such as "/") leads nowhere.
bool localPageMayLoad(const QUrl& page, const QString& resolvedRequest, ResourceType type)
{
    switch (type)
    {
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon: break;
    default: return false;
    }
    return bw::io::LiesWithin(resolvedFolderOf(page), resolvedRequest);
}

// Every request a page makes passes here, on the thread of the widgets and before the
// engine opens anything. A file that is no regular file is refused to every page and
// every navigation: opening a pipe blocks the reading thread until a writer comes (and
// with it the end of the program), a device such as /dev/zero never ends. Pages from files
// are held to localPageMayLoad; what the operator navigates to is the page's own business.
// A page converted from a document counts as standing in the document's folder as well:
// pictures a Word document links to instead of holding are found there.
class LocalPageRequests : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void addOriginal(const QUrl& shown, const QUrl& document) { m_originals.insert(shown, document); }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl request = info.requestUrl();
        qint64 size = 0;
        const QString resolved = request.isLocalFile() ? regularFileResolved(request.toLocalFile(), &size) : QString();
        if (request.isLocalFile() && resolved.isEmpty())
        {
            info.block(true);
            return;
        }
        const QUrl page = info.firstPartyUrl().adjusted(QUrl::RemoveFragment);
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        {
            // The page (re)loaded: what it takes in is counted afresh.
            m_taken.remove(request.adjusted(QUrl::RemoveFragment));
            return;
        }
        if (!page.isLocalFile())
            return;
        const QUrl original = m_originals.value(page);
        if (!request.isLocalFile() ||
            (!localPageMayLoad(page, resolved, info.resourceType()) &&
             !(original.isLocalFile() && localPageMayLoad(original, resolved, info.resourceType()))))
        {
            info.block(true);
            return;
        }
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMedia)
            return;
        qint64& taken = m_taken[page];
        if (size > kLocalPageBytes - taken)
        {
            info.block(true);
            return;
        }
        taken += size;
    }

private:
    QHash<QUrl, QUrl> m_originals;  // converted page -> document
    QHash<QUrl, qint64> m_taken;    // page from a file -> bytes of its files let in
};

}  // namespace

namespace bw {

// The page of a browser control: switches scripts on or off with each document of the
// main frame, and keeps a page from a file where it is.
class SourcePage : public QWebEnginePage
{
public:
    explicit SourcePage(QObject* parent) : QWebEnginePage(parent), m_requests(new LocalPageRequests(this))
    {
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        setUrlRequestInterceptor(m_requests);
    }

    // A page converted from a document (its pictures may stay in the document's folder).
    void addConverted(const QUrl& shown, const QUrl& document) { m_requests->addOriginal(shown, document); }

    // Scripts as the document at url needs them; true when that changed the setting (the
    // engine takes the change from the event loop, before any later timer).
    bool prepareFor(const QUrl& url)
    {
        m_target = url;
        const bool scripts = runsScripts(url);
        if (settings()->testAttribute(QWebEngineSettings::JavascriptEnabled) == scripts)
            return false;
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, scripts);
        return true;
    }

    // Told of every navigation of the main frame: where it goes and whether it goes ahead.
    std::function<void(const QUrl& url, bool accepted)> mainFrameNavigation;
    // Told of a navigation of the main frame refused because it leads to a file that cannot
    // be shown as a document (missing, a folder, a pipe, a device, unreadable) or that the
    // control shows its own way (an XML file too large for the engine's tree).
    std::function<void(const QUrl& url)> fileRefused;
    qint64 xmlTreeBytes = TWebBrowser::kXmlTreeBytes;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // The engine would hand such an address to the desktop itself, and its launcher
        // passes every descriptor this program holds (the engine's sockets and shared
        // memory among them) to the program it starts. Ours passes none; only what the
        // operator clicked or typed is opened.
        const bool outside = opensOutside(url);
        if (outside && (type == NavigationTypeLinkClicked || type == NavigationTypeTyped))
        {
            QString why;
            if (!bw::proc::OpenInDesktop(url.toString(QUrl::FullyEncoded), &why))
            {
                // Said once the engine has unwound, not from inside its navigation.
                QTimer::singleShot(0, this, [url, why] {
                    bw::ShowMessage(QStringLiteral("Не удалось открыть адрес ") + url.toString() +
                                    QStringLiteral(": ") + why);
                });
            }
        }
        if (!isMainFrame)
            return !outside;
        const bool accepted = !outside && decide(url, type);
        if (mainFrameNavigation)
            mainFrameNavigation(url, accepted);
        return accepted;
    }

private:
    bool decide(const QUrl& url, NavigationType type)
    {
        // A page from a file moving itself (a refresh in its head) or sending a form goes
        // nowhere; a web server's redirect of a navigation under way is followed.
        if ((type == NavigationTypeRedirect || type == NavigationTypeFormSubmitted) && m_target.isLocalFile())
            return false;
        // A link the operator clicks, a step back or forward, a reload: a file that is no
        // readable document is looked at by its status and never opened (a pipe would
        // keep the engine waiting for a writer, and the program from ending); an XML file
        // too large for the engine's tree goes to the control's text page.
        if (url.isLocalFile() && (!bw::io::NotReadableReason(url.toLocalFile()).isEmpty() ||
                                  isLargeXml(url.toLocalFile(), xmlTreeBytes)))
        {
            if (fileRefused)
                fileRefused(url);
            return false;
        }
        // A step back or forward to a page without scripts is made again once the engine
        // has the setting, so the page never meets the scripts of the one before.
        if (prepareFor(url) && type == NavigationTypeBackForward && !runsScripts(url))
        {
            // The engine may already count the step as made: the entry is then the current one.
            for (const QWebEngineHistoryItem& item :
                 {history()->currentItem(), history()->backItem(), history()->forwardItem()})
            {
                if (item.isValid() && item.url() == url)
                {
                    QTimer::singleShot(1, this, [this, item] { history()->goToItem(item); });
                    return false;
                }
            }
        }
        return true;
    }

    LocalPageRequests* m_requests;
    QUrl m_target;  // the document the main frame shows or is loading
};

}  // namespace bw

TWebBrowser::TWebBrowser(QWidget* parent)
    : QWidget(parent),
      m_view(new QWebEngineView(this)),
      m_page(new bw::SourcePage(m_view)),
      m_converter(new bw::DocConverter(this)),
      m_home(QStringLiteral("about:blank"))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    m_view->setPage(m_page);
    m_deferredLoad.setSingleShot(true);
    m_deferredLoad.setInterval(1);
    connect(&m_deferredLoad, &QTimer::timeout, this, [this] { m_view->load(m_deferredUrl); });

    QWebEngineSettings* settings = m_view->settings();
    // Pages opened from files are not trusted (see SourcePage and LocalPageRequests): they
    // run no scripts and load only what they show from their own folder, which needs the
    // engine's file access for local content. Besides, no page reaches remote content
    // from a local one, opens windows by script, reaches the clipboard, pings on clicks
    // or pulls insecure content into a secure one.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // Text and pages that declare no charset and defeat the engine's guess are Russian.
    settings->setDefaultTextEncoding(QStringLiteral("windows-1251"));

    QWebEnginePage* page = m_view->page();
    // Starts and ends come with the address they belong to.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            loadStarted();
        else
            loadFinished(info.url(), info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    });
    // The engine reports the start and end of a navigation the page refused (a local page
    // moving itself) like those of a real one, or only its start, after which it may not
    // report the next start: a navigation that goes ahead counts as started.
    m_page->mainFrameNavigation = [this](const QUrl& url, bool accepted) {
        if (!accepted)
        {
            m_refused = true;
            return;
        }
        m_refused = false;
        m_refusedFinish = false;
        m_completedOnCommit.clear();
        if (!m_expected.isEmpty() && m_expected != url)
            m_superseded.insert(m_expected);
        m_superseded.remove(url);
        m_expected = url;
        loadStarted();
    };
    // A file the operator's link (or a step in the history) leads to that is no readable
    // document, or a large XML file: the same page as for a typed path, once the engine
    // has unwound.
    m_page->fileRefused = [this](const QUrl& url) {
        QTimer::singleShot(0, this, [this, url] { Navigate(url); });
    };
    connect(page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        Q_EMIT ProgressChange(progress, 100);
    });
    connect(page, &QWebEnginePage::urlChanged, this, &TWebBrowser::urlChanged);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                rendererEnded(int(status), exitCode);
            });
    connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        // Only a window the operator asked for (a clicked link): a script's own window
        // could carry the page's data anywhere, past the engine's rules for local pages.
        if (url.isEmpty() || !request.isUserInitiated())
            return;
        Q_EMIT NewWindow(url);
        // Not from inside the engine's window creation: load once it has unwound.
        QTimer::singleShot(0, this, [this, url] { Navigate(url); });
    });
    connect(m_converter, &bw::DocConverter::finished, this, &TWebBrowser::conversionFinished);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (m_copyPending)
            m_clipboardChanged = true;
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TWebBrowser::removeTempFolder);
}

TWebBrowser::~TWebBrowser()
{
    // The engine's page goes with the view, after this control: nothing it reports then
    // reaches the control.
    disconnect(m_page, nullptr, this, nullptr);
    removeTempFolder();
}

void TWebBrowser::Navigate(const QString& urlOrPath)
{
    const QString text = urlOrPath.trimmed();
    Navigate(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl::fromUserInput(text));
}

void TWebBrowser::Navigate(const QUrl& address)
{
    // "file://localhost/..." names a file of this machine, as in any browser.
    QUrl url = address;
    if (url.isLocalFile() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    m_deferredLoad.stop();
    m_converter->cancel();
    m_converting.clear();
    // Busy from here until the engine has loaded what this navigation shows; a load that
    // was running finishes as superseded.
    m_navPending = true;
    Q_EMIT ProgressChange(0, 100);
    emitCommandState();

    if (url.isLocalFile())
    {
        const QString path = url.toLocalFile();
        if (!QFileInfo::exists(path))
        {
            showMessage(url, tr("Файл не найден."));
            return;
        }
        // A typed address as much as a chosen file: a pipe would keep the load waiting for
        // a writer, a device may never end, and a folder's listing is made by scripts.
        if (const QString reason = bw::io::NotReadableReason(path); !reason.isEmpty())
        {
            showMessage(url, reason);
            return;
        }
        if (qint64 size = 0; isLargeXml(path, m_xmlTreeBytes, &size))
        {
            showXmlText(url, path, size);
            return;
        }
        if (hasSuffix(path, "doc") || hasSuffix(path, "rtf"))
        {
            if (!ensureTempFolder())
            {
                showMessage(url, tr("Не удалось создать временную папку для преобразования."));
                return;
            }
            if (m_loading)
                m_view->stop();
            m_converting = url;
            const QString outDir = m_temp->filePath(QStringLiteral("doc-%1").arg(++m_tempSerial));
            // A fresh LibreOffice profile for each document: one that a document's LibreOffice
            // wrote into (its settings, a macro bound to the opening of every document) never
            // serves the next. The one before goes: its conversion has ended or was cancelled
            // above.
            if (!m_profile.isEmpty())
                bw::io::RemoveFolder(m_profile);
            m_profile = m_temp->filePath(QStringLiteral("lo-profile-%1").arg(m_tempSerial));
            m_converter->start(path, outDir, m_profile);
            return;
        }
    }
    loadInView(url);
}

void TWebBrowser::loadInView(const QUrl& url)
{
    m_deferredLoad.stop();
    m_requested = url;
    ++m_loadSerial;
    // A document that needs the other script setting waits until the engine has it.
    if (m_page->prepareFor(url))
    {
        m_deferredUrl = url;
        m_deferredLoad.start();
        return;
    }
    m_view->load(url);
}

bool TWebBrowser::Busy() const
{
    // A document being converted counts as loading: a load the engine still had under way
    // (the page before, a message page) ends meanwhile without being the end of this one.
    return m_navPending || m_loading || !m_converting.isEmpty();
}

namespace {

// Esc pressed anywhere in the program while a wait runs, unless a modal dialog or a menu
// has it.
class EscapeWatch : public QObject
{
public:
    explicit EscapeWatch(std::function<void()> pressed)
        : m_pressed(std::move(pressed))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
        {
            m_pressed();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pressed;
};

}  // namespace

bool TWebBrowser::WaitWhileBusy()
{
    if (!Busy())
        return true;
    QEventLoop loop;
    bool interrupted = false;
    connect(this, &TWebBrowser::CommandStateChange, &loop, [this, &loop](int command, bool) {
        if (command == CSC_UPDATECOMMANDS && !Busy())
            loop.quit();
    });
    // A pop-up the operator asked for replaces the document waited for.
    connect(this, &TWebBrowser::NewWindow, &loop, &QEventLoop::quit);
    // The control may be closed while its document loads.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    const EscapeWatch escape([this, &loop, &interrupted] {
        interrupted = true;
        loop.quit();
        Stop();
        Q_EMIT WaitInterrupted();
    });
    loop.exec();
    return !interrupted;
}

QString TWebBrowser::LocationURL() const
{
    return location().toString();
}

QUrl TWebBrowser::location() const
{
    const QUrl shown = m_view->url();
    return m_originals.value(shown, shown);
}

void TWebBrowser::GoBack()
{
    m_view->back();
}

void TWebBrowser::GoForward()
{
    m_view->forward();
}

void TWebBrowser::GoHome()
{
    Navigate(m_home);
}

void TWebBrowser::Stop()
{
    m_deferredLoad.stop();
    const bool stopped = m_converter->cancel();
    const QUrl converting = m_converting;
    m_converting.clear();
    const bool wasBusy = Busy();
    m_view->stop();
    // The settings prepared for a document that will not come go back to the one shown.
    m_page->prepareFor(m_view->url());
    m_navPending = false;
    m_loading = false;
    if (wasBusy)
        emitCommandState();
    // A page stopped while it loads shows what came so far; a document stopped while it was
    // converted has nothing to show, and its tab says so.
    // (Stopped only when every process of the conversion has ended.)
    if (!converting.isEmpty())
        showMessage(converting, stopped ? tr("Преобразование документа остановлено, документ не показан.")
                                        : tr("Преобразование документа прервано, но его процессы ещё не "
                                             "закончились; документ не показан."));
}

void TWebBrowser::Refresh()
{
    // The message page for an engine process that ended stands for the page it showed.
    if (const auto gone = m_gone.constFind(m_view->url()); gone != m_gone.cend())
    {
        Navigate(*gone);
        return;
    }
    m_view->reload();
}

void TWebBrowser::SetXmlLimits(qint64 treeBytes, qint64 textBytes)
{
    m_xmlTreeBytes = treeBytes;
    m_xmlTextBytes = textBytes;
    m_page->xmlTreeBytes = treeBytes;
}

void TWebBrowser::ExpectCopy()
{
    m_clipboardChanged = false;
    // The PDF viewer keeps its selection to itself: the page never reports one there.
    m_copyPending = isPdfShown() || m_view->hasSelection();
}

void TWebBrowser::ExecCopy()
{
    ExpectCopy();
    m_view->triggerPageAction(QWebEnginePage::Copy);
}

bool TWebBrowser::WaitForClipboard(int boundMs)
{
    if (!m_copyPending)
        return false;
    if (isPdfShown())
        boundMs = std::min(boundMs, kPdfCopyWaitMs);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto copied = [this, clipboard] {
        if (!m_clipboardChanged)
            return false;
        const QMimeData* data = clipboard->mimeData();
        return data && (!data->text().isEmpty() || !data->html().isEmpty());
    };
    if (!copied())
    {
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(clipboard, &QClipboard::dataChanged, &loop, [&] {
            if (copied())
                loop.quit();
        });
        bound.start(boundMs);
        loop.exec();
    }
    m_copyPending = false;
    return copied();
}

void TWebBrowser::SetZoom(int percent)
{
    // The page keeps its zoom over later documents.
    m_view->setZoomFactor(qBound(25, percent, 500) / 100.0);
}

int TWebBrowser::ZoomPercent() const
{
    return qRound(m_view->zoomFactor() * 100);
}

QString TWebBrowser::TempFolder() const
{
    return m_temp ? m_temp->path() : QString();
}

void TWebBrowser::loadStarted()
{
    if (m_refused)
    {
        m_refused = false;
        m_refusedFinish = true;
        return;
    }
    m_navPending = false;
    m_loading = true;
    m_oomKills = oomKillCount();
    emitCommandState();
}

void TWebBrowser::loadFinished(const QUrl& url, bool)
{
    if (m_refusedFinish)
    {
        m_refusedFinish = false;
        return;
    }
    // The end of a document whose renderer was still busy (a huge page being laid out, even
    // after Stop) when the next navigation began: the engine reports it late, as if it were
    // the end of the next one, which it then commits without reporting a load at all.
    if (url != m_expected && m_superseded.contains(url))
        return;
    // That navigation's end, should the engine report it after all.
    if (!m_loading && !m_navPending && !m_completedOnCommit.isEmpty() && url == m_completedOnCommit)
    {
        m_completedOnCommit.clear();
        return;
    }
    m_loading = false;
    if (m_navPending || !m_converting.isEmpty())
        return;  // a load that a newer navigation replaced
    completed();
}

void TWebBrowser::urlChanged(const QUrl& url)
{
    emitCommandState();
    // The navigation waited for is shown, and the engine has nothing loading: it committed
    // the document without reporting its load (see loadFinished).
    if (m_loading && !m_navPending && m_converting.isEmpty() && url == m_expected && !m_page->isLoading())
    {
        m_loading = false;
        m_completedOnCommit = url;
        completed();
    }
}

void TWebBrowser::completed()
{
    m_superseded.clear();
    // A navigation that was stopped or failed leaves the page before it as it was.
    m_page->prepareFor(m_view->url());
    emitCommandState();
    Q_EMIT DocumentComplete(location());
}

void TWebBrowser::conversionFinished(bool ok, const QString& htmlPath, const QString& error)
{
    const QUrl original = m_converting;
    m_converting.clear();
    if (original.isEmpty())
        return;
    // Still busy until the engine has loaded what the conversion gave.
    m_navPending = true;
    if (ok)
    {
        // The folder LibreOffice saw: the document's own, a link to it followed.
        const QString document = QFileInfo(original.toLocalFile()).canonicalFilePath();
        m_page->addConverted(QUrl::fromLocalFile(htmlPath),
                             document.isEmpty() ? original : QUrl::fromLocalFile(document));
        showSubstitute(original, QUrl::fromLocalFile(htmlPath));
    }
    else
        showMessage(original, error);
}

void TWebBrowser::showSubstitute(const QUrl& original, const QUrl& shown)
{
    m_originals.insert(shown, original);
    loadInView(shown);
}

void TWebBrowser::showMessage(const QUrl& original, const QString& message, const QUrl& again)
{
    const QString where = original.isLocalFile() ? original.toLocalFile() : original.toString();
    const QString link =
        again.isEmpty() ? QString()
                        : QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                              .arg(QString::fromLatin1(again.toEncoded()).toHtmlEscaped(),
                                   tr("Загрузить страницу снова").toHtmlEscaped());
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                       "<body><h3>%2</h3><p>%3</p><p>%4</p>%5</body></html>\n")
            .arg(QFileInfo(original.path()).fileName().toHtmlEscaped(),
                 tr("Документ не может быть показан").toHtmlEscaped(), where.toHtmlEscaped(),
                 message.toHtmlEscaped(), link);
    if (ensureTempFolder())
    {
        QFile file(m_temp->filePath(QStringLiteral("message-%1.html").arg(++m_tempSerial)));
        if (file.open(QIODevice::WriteOnly) && file.write(html.toUtf8()) >= 0 && file.flush())
        {
            file.close();
            const QUrl page = QUrl::fromLocalFile(file.fileName());
            if (!again.isEmpty())
                m_gone.insert(page, again);
            showSubstitute(original, page);
            return;
        }
    }
    m_view->setHtml(html);
}

void TWebBrowser::showXmlText(const QUrl& original, const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        showMessage(original, file.errorString());
        return;
    }
    const QByteArray head = file.read(m_xmlTextBytes);
    file.close();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const auto megabytes = [&](qint64 bytes) {
        return russian.toString(double(bytes) / (1 << 20), 'f', 1) + QStringLiteral(" МБ");
    };
    const QString note =
        head.size() < size
            ? tr("Показано начало файла как текст: %1 из %2. Файл на диске — целиком, и команда "
                 "«Сохранить XML» сохраняет его целиком.")
                  .arg(megabytes(head.size()), megabytes(size))
            : tr("Файл (%1) показан как текст.").arg(megabytes(size));
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                       "<body><h3>%2</h3><p>%3</p><p>%4</p><hr>"
                       "<pre style=\"white-space: pre-wrap\">%5</pre></body></html>\n")
            .arg(QFileInfo(path).fileName().toHtmlEscaped(),
                 tr("Файл XML слишком велик, чтобы показать его в виде дерева").toHtmlEscaped(),
                 path.toHtmlEscaped(), note.toHtmlEscaped(), bw::text::XmlFileText(head).toHtmlEscaped());
    if (!ensureTempFolder())
    {
        showMessage(original, tr("Не удалось создать временную папку для показа файла."));
        return;
    }
    QFile page(m_temp->filePath(QStringLiteral("text-%1.html").arg(++m_tempSerial)));
    if (!page.open(QIODevice::WriteOnly) || page.write(html.toUtf8()) < 0 || !page.flush())
    {
        showMessage(original, page.errorString());
        return;
    }
    page.close();
    showSubstitute(original, QUrl::fromLocalFile(page.fileName()));
}

void TWebBrowser::rendererEnded(int status, int exitCode)
{
    // A normal end is no failure of the page (the engine ends a process it no longer needs).
    if (status == QWebEnginePage::NormalTerminationStatus || QCoreApplication::closingDown())
        return;
    // A document being converted, or a load held back for the script setting, comes in a
    // process of its own: the page before it is left.
    if (!m_converting.isEmpty() || m_deferredLoad.isActive())
        return;
    // The page the process was loading, or else the one it showed.
    const QUrl page = m_loading && !m_expected.isEmpty() ? m_expected
                      : m_navPending && !m_requested.isEmpty() ? m_requested
                                                               : m_view->url();
    const bool wasBusy = Busy();
    m_loading = false;
    m_navPending = false;
    // No message about a message page (the engine may be unable to start any process).
    if (page.isEmpty() || page.scheme() == QLatin1String("about") || m_gone.contains(page))
    {
        if (wasBusy)
            emitCommandState();
        return;
    }
    QString why;
    switch (status)
    {
    case QWebEnginePage::CrashedTerminationStatus:
        why = tr("Процесс браузера, который показывал страницу, аварийно завершился "
                 "(так бывает, когда странице не хватает памяти).");
        break;
    case QWebEnginePage::KilledTerminationStatus:
    {
        const qint64 kills = oomKillCount();
        why = m_oomKills >= 0 && kills > m_oomKills
                  ? tr("Не хватило памяти: система остановила процесс браузера, который показывал страницу.")
                  : tr("Процесс браузера, который показывал страницу, был остановлен "
                       "(другой программой или системой).");
        break;
    }
    default:
        why = tr("Процесс браузера, который показывал страницу, завершился с ошибкой (код %1).").arg(exitCode);
        break;
    }
    // Busy until the message is shown; the end the engine reports for the page that was
    // loading is no load of its own. The message loads once the engine has unwound.
    m_navPending = true;
    emitCommandState();
    QTimer::singleShot(0, this, [this, page, why, serial = m_loadSerial] {
        // A navigation that came first (a load, a conversion, a clicked link) shows its page.
        if (serial != m_loadSerial || m_loading || !m_converting.isEmpty() || QCoreApplication::closingDown())
            return;
        showMessage(m_originals.value(page, page), why, page);
    });
}

void TWebBrowser::emitCommandState()
{
    const QWebEngineHistory* history = m_view->history();
    Q_EMIT CommandStateChange(CSC_NAVIGATEFORWARD, history->canGoForward());
    Q_EMIT CommandStateChange(CSC_NAVIGATEBACK, history->canGoBack());
    Q_EMIT CommandStateChange(CSC_UPDATECOMMANDS, Busy());
}

bool TWebBrowser::ensureTempFolder()
{
    if (!m_temp || !m_temp->isValid())
    {
        m_temp = std::make_unique<bw::io::RunFolder>(QDir::tempPath());
        // A signal's clean-up removes the folder: LibreOffice must not be writing into it.
        m_temp->setBeforeForcedRemoval([this] {
            m_converter->cancel();
            m_converting.clear();
        });
    }
    return m_temp->isValid();
}

void TWebBrowser::removeTempFolder()
{
    m_converter->cancel();
    m_converting.clear();
    m_temp.reset();
}

bool TWebBrowser::isPdfShown() const
{
    return hasSuffix(m_view->url().path(), "pdf");
}
