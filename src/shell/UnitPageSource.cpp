/*
 * Shows a document in a browser control and passes its load progress and completion on to the main
 * window. The constructor fills the page with the browser and routes its progress, completion and
 * interrupted-wait signals to the main form. When a document completes, the page's Zoom is applied
 * again and SourceKind is set from the extension of the caption: the tab text, or the hint's file
 * name when no page control holds the page.
 */
#include "shell/UnitPageSource.h"

#include "platform/Forms.h"
#include "shell/UnitMain.h"

#include <QFileInfo>
#include <QTabWidget>
#include <QVBoxLayout>

// The extension is matched on a lowercase copy, so "Report.PDF" gives 2 and "a.HTML" gives 0;
// "a.docx" gives -1 because it does not end in ".doc".
int SourceKindOfName(const QString& fileName)
{
    const QString name = fileName.toLower();
    for (const char* ext : {".htm", ".html", ".mht", ".txt"})
        if (name.endsWith(QLatin1String(ext)))
            return 0;
    for (const char* ext : {".doc", ".rtf"})
        if (name.endsWith(QLatin1String(ext)))
            return 1;
    if (name.endsWith(QLatin1String(".pdf")))
        return 2;
    return -1;
}

TPageSource::TPageSource(QWidget* owner)
    : QWidget(owner)
{
    bw::SetTag(this, 0);
    CppWebBrowser = new TWebBrowser(this);
    CppWebBrowser->setObjectName(QStringLiteral("CppWebBrowser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CppWebBrowser);
    connect(CppWebBrowser, &TWebBrowser::ProgressChange, this, &TPageSource::BrowserProgressChange);
    connect(CppWebBrowser, &TWebBrowser::DocumentComplete, this, &TPageSource::BrowserDocumentComplete);
    // Esc ended the wait for this page: what loaded stays, the loading notice and the
    // progress go.
    connect(CppWebBrowser, &TWebBrowser::WaitInterrupted, this, [] { FormMain->EndRunStatus(); });
}

TPageSource::~TPageSource() = default;

QString TPageSource::Caption() const
{
    // A page outside a page control has no caption of its own: its file name stands in.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p))
            if (tabs->indexOf(const_cast<TPageSource*>(this)) >= 0)
                return tabs->tabText(tabs->indexOf(const_cast<TPageSource*>(this)));
    return QFileInfo(Hint()).fileName();
}

void TPageSource::showEvent(QShowEvent* event)
{
    // Cleared on the first show and never set back.
    NotShownYet = 0;
    QWidget::showEvent(event);
}

void TPageSource::ApplyZoom()
{
    // Runs after every completed document, so each newly loaded document takes the page's Zoom.
    CppWebBrowser->SetZoom(Zoom);
}

void TPageSource::BrowserProgressChange(int progress, int progressMax)
{
    FormMain->ShowLoadProgress(CppWebBrowser->Busy(), progress, progressMax);
}

void TPageSource::BrowserDocumentComplete()
{
    ApplyZoom();
    // A caption such as "report.pdf" gives 2; an unknown extension gives -1, and SourceKind keeps
    // its earlier value.
    const int kind = SourceKindOfName(Caption());
    if (kind >= 0)
        SourceKind = kind;
    FormMain->EndRunStatus();
}
