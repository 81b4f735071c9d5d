// The web-browser control: a QWebEngineView with the commands and events the program
// expects of a browser (navigate, busy, location, history, copy, zoom, progress,
// document complete, command state, new window).
//
// Web pages, MHT archives and text files load in the engine itself; PDFs in its own
// viewer. Word and RTF documents are converted to HTML by LibreOffice into a private
// temporary folder and that page is shown; LocationURL() still names the original file.
// When a document cannot be shown (missing file, no LibreOffice, failed conversion) the
// control shows a plain message page instead; so it does when the engine's process that
// showed or loaded the page ends (it ran out of memory, crashed or was killed), and then
// Refresh or the message page's link loads that page again. An XML file larger than the
// engine's XML tree can take is shown as text, its start only. The temporary folder goes
// with the control or at the end of the application, whichever comes first.
//
// Pages opened from files are not trusted. They show the images, style sheets, fonts and
// media of their own folder and the folders below it (links followed), and nothing else:
// their scripts do not run, they load nothing from other folders or from the network, and
// they cannot move themselves to another address. A link the operator clicks still goes
// where it points, unless it leads to a file that is no readable document: that gets the
// message page. No page, link or step in the history ever opens a pipe or a device.
// Web pages (http, https) run their scripts as in any browser.
#pragma once

#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>

class QWebEngineView;

namespace bw {
class DocConverter;
class SourcePage;
namespace io {
class RunFolder;
}
}

class TWebBrowser : public QWidget
{
    Q_OBJECT
public:
    // Commands of CommandStateChange.
    enum Command
    {
        CSC_UPDATECOMMANDS = -1,  // busy state changed: enabled = Busy()
        CSC_NAVIGATEFORWARD = 1,
        CSC_NAVIGATEBACK = 2,
    };
    // How long WaitForClipboard waits by default for the engine's asynchronous copy.
    static constexpr int kClipboardWaitMs = 5000;
    // An XML file larger than this is not given to the engine's XML tree, whose process
    // takes about 300 times a file's size (a 31 MB file ran it out of memory): its start,
    // as much as kXmlTextBytes of it, is shown as text on a page of our own instead (a
    // text page takes about 50 times its characters).
    static constexpr qint64 kXmlTreeBytes = qint64(4) << 20;
    static constexpr qint64 kXmlTextBytes = qint64(4) << 20;

    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    // A full local path, a file: URL or a web address as the operator types it.
    void Navigate(const QString& urlOrPath);
    void Navigate(const QUrl& address);

    // True from Navigate until the document has loaded, failed or was stopped;
    // a LibreOffice conversion counts as loading.
    bool Busy() const;
    // Runs a local event loop until the document has loaded or failed (the engine's process
    // that loaded it ended: its message page has loaded), or a pop-up the operator asked for
    // replaced it; no time limit. Esc ends the wait early: the load is
    // stopped with the document left as far as it got, WaitInterrupted is emitted and the
    // result is false. A modal dialog or menu opened meanwhile keeps its own Esc.
    bool WaitWhileBusy();

    // The shown document: for a converted document or a message page the location
    // that was navigated to, otherwise the engine's current URL.
    QString LocationURL() const;

    void GoBack();
    void GoForward();
    void GoHome();
    void Stop();
    // Loads the shown document again; on the message page for an engine process that ended,
    // the page that process showed.
    void Refresh();
    void SetHomeUrl(const QUrl& url) { m_home = url; }

    // The copy command. The engine fills the clipboard asynchronously; WaitForClipboard
    // returns true as soon as text from this copy is on the clipboard, false when nothing
    // came within boundMs. With no selection it answers at once on HTML pages; a PDF
    // viewer keeps its selection to itself, so there it waits kPdfCopyWaitMs at most (its
    // copy arrives within tens of milliseconds when there is something to copy).
    void ExecCopy();
    bool WaitForClipboard(int boundMs = kClipboardWaitMs);
    // For a copy made another way (the copy keystrokes sent to the viewer): call it just
    // before, and WaitForClipboard afterwards.
    void ExpectCopy();
    static constexpr int kPdfCopyWaitMs = 500;

    // Zoom in percent; the engine takes 25 to 500, other values are clamped.
    void SetZoom(int percent);
    int ZoomPercent() const;

    // The engine view, for focus and input (the PDF viewer takes mouse and keys on the
    // view's focus proxy).
    QWebEngineView* WebView() const { return m_view; }

    // Where converted documents and message pages are written; for tests and clean-up checks.
    QString TempFolder() const;
    // The LibreOffice converter, to set its program or time limit.
    bw::DocConverter* Converter() const { return m_converter; }
    // The sizes above: the largest XML file shown as a tree, and how much of a larger one is
    // shown as text.
    void SetXmlLimits(qint64 treeBytes, qint64 textBytes);

Q_SIGNALS:
    void ProgressChange(int progress, int progressMax);
    void DocumentComplete(const QUrl& url);
    void CommandStateChange(int command, bool enabled);
    // A link the operator clicked asked for a new window; the URL is loaded in this
    // control. Windows that a page's script opens by itself are refused.
    void NewWindow(const QUrl& url);
    // Esc ended a wait for this control (see WaitWhileBusy).
    void WaitInterrupted();

private:
    void loadStarted();
    void loadFinished(const QUrl& url, bool ok);
    void urlChanged(const QUrl& url);
    void completed();
    void conversionFinished(bool ok, const QString& htmlPath, const QString& error);
    void showSubstitute(const QUrl& original, const QUrl& shown);
    void showMessage(const QUrl& original, const QString& message, const QUrl& again = {});
    void showXmlText(const QUrl& original, const QString& path, qint64 size);
    void rendererEnded(int status, int exitCode);
    void loadInView(const QUrl& url);
    void emitCommandState();
    bool ensureTempFolder();
    void removeTempFolder();
    bool isPdfShown() const;
    QUrl location() const;

    QWebEngineView* m_view = nullptr;
    bw::SourcePage* m_page = nullptr;
    // A load held back until the engine has taken the script setting of its page.
    QTimer m_deferredLoad;
    QUrl m_deferredUrl;
    bw::DocConverter* m_converter = nullptr;
    std::unique_ptr<bw::io::RunFolder> m_temp;
    int m_tempSerial = 0;
    QString m_profile;  // LibreOffice's profile of the last conversion

    QUrl m_home;

    bool m_navPending = false;  // Navigate asked, the engine has not started yet
    bool m_loading = false;     // between the engine's load start and finish
    bool m_refused = false;         // the page refused a navigation; its start is not a load
    bool m_refusedFinish = false;   // the end the engine may report for that navigation
    QUrl m_converting;          // the document LibreOffice is working on
    QUrl m_expected;            // the last main-frame navigation that went ahead
    QSet<QUrl> m_superseded;    // earlier ones whose end may still be reported
    QUrl m_completedOnCommit;   // taken as loaded when shown; its late end is no new load

    QHash<QUrl, QUrl> m_originals;  // shown substitute page -> location navigated to
    QUrl m_requested;               // the last page handed to the engine to load
    int m_loadSerial = 0;           // counts the pages handed to the engine
    QHash<QUrl, QUrl> m_gone;       // message page for an ended process -> page it showed
    qint64 m_oomKills = -1;         // the system's count of processes it killed for memory,
                                    // at the start of the last load
    qint64 m_xmlTreeBytes = kXmlTreeBytes;
    qint64 m_xmlTextBytes = kXmlTextBytes;

    bool m_copyPending = false;
    bool m_clipboardChanged = false;
};
