// A document page that shows its document in a browser control.
#pragma once

#include "platform/TWebBrowser.h"

#include <QWidget>

class TPageSource : public QWidget
{
    Q_OBJECT
public:
    explicit TPageSource(QWidget* owner);
    ~TPageSource() override;

    TWebBrowser* CppWebBrowser;
    unsigned char NotShownYet = 1;
    QWidget* DocWnd = nullptr;  // the document window the marking engine takes text from
    int SourceKind = 0;         // 0 web page or text, 1 Word or RTF document, 2 PDF
    int Zoom = 100;

    QString Hint() const { return property("Hint").toString(); }
    void SetHint(const QString& hint) { setProperty("Hint", hint); }
    // The page's caption (its tab text); set by whoever places the page.
    QString Caption() const;

    void ApplyZoom();
    void BrowserProgressChange(int progress, int progressMax);
    void BrowserDocumentComplete();

protected:
    void showEvent(QShowEvent* event) override;
};

// The kind of a document from its file name's extension; -1 for any other extension.
int SourceKindOfName(const QString& fileName);
