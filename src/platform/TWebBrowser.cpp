#include "platform/TWebBrowser.h"

#include "platform/DocConverter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <functional>

namespace {

bool hasSuffix(const QString& path, const char* suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

}  // namespace

TWebBrowser::TWebBrowser(QWidget* parent)
    : QWidget(parent),
      m_view(new QWebEngineView(this)),
      m_converter(new bw::DocConverter(this)),
      m_home(QStringLiteral("about:blank"))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    QWebEngineSettings* settings = m_view->settings();
    // Pages opened as sources are not trusted. A local page shows its own images and styles
    // but its scripts may not read other local files (each file is its own origin), nor
    // read remote answers, nor open windows, nor reach the clipboard; a page may not ping
    // on clicks nor pull insecure content into a secure one.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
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
    connect(page, &QWebEnginePage::loadStarted, this, &TWebBrowser::loadStarted);
    connect(page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        Q_EMIT ProgressChange(progress, 100);
    });
    connect(page, &QWebEnginePage::loadFinished, this, &TWebBrowser::loadFinished);
    connect(page, &QWebEnginePage::urlChanged, this, &TWebBrowser::emitCommandState);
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
    removeTempFolder();
}

void TWebBrowser::Navigate(const QString& urlOrPath)
{
    const QString text = urlOrPath.trimmed();
    Navigate(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl::fromUserInput(text));
}

void TWebBrowser::Navigate(const QUrl& url)
{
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
            m_converter->start(path, outDir, m_temp->filePath(QStringLiteral("lo-profile")));
            return;
        }
    }
    m_view->load(url);
}

bool TWebBrowser::Busy() const
{
    return m_navPending || m_loading;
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
    m_converter->cancel();
    m_converting.clear();
    const bool wasBusy = Busy();
    m_view->stop();
    m_navPending = false;
    m_loading = false;
    if (wasBusy)
        emitCommandState();
}

void TWebBrowser::Refresh()
{
    m_view->reload();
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
    m_navPending = false;
    m_loading = true;
    emitCommandState();
}

void TWebBrowser::loadFinished(bool)
{
    m_loading = false;
    if (m_navPending)
        return;  // a load that a newer navigation replaced
    emitCommandState();
    Q_EMIT DocumentComplete(location());
}

void TWebBrowser::conversionFinished(bool ok, const QString& htmlPath, const QString& error)
{
    const QUrl original = m_converting;
    m_converting.clear();
    if (original.isEmpty())
        return;
    if (ok)
        showSubstitute(original, QUrl::fromLocalFile(htmlPath));
    else
        showMessage(original, error);
}

void TWebBrowser::showSubstitute(const QUrl& original, const QUrl& shown)
{
    m_originals.insert(shown, original);
    m_view->load(shown);
}

void TWebBrowser::showMessage(const QUrl& original, const QString& message)
{
    const QString where = original.isLocalFile() ? original.toLocalFile() : original.toString();
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                       "<body><h3>%2</h3><p>%3</p><p>%4</p></body></html>\n")
            .arg(QFileInfo(original.path()).fileName().toHtmlEscaped(),
                 tr("Документ не может быть показан").toHtmlEscaped(), where.toHtmlEscaped(),
                 message.toHtmlEscaped());
    if (ensureTempFolder())
    {
        QFile file(m_temp->filePath(QStringLiteral("message-%1.html").arg(++m_tempSerial)));
        if (file.open(QIODevice::WriteOnly) && file.write(html.toUtf8()) >= 0 && file.flush())
        {
            file.close();
            showSubstitute(original, QUrl::fromLocalFile(file.fileName()));
            return;
        }
    }
    m_view->setHtml(html);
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
        m_temp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brindlewick-web-XXXXXX"));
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
