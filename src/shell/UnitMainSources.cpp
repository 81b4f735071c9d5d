// The main window's source pages: opening and closing documents, the URL browser, zoom,
// the source popup and saving a copy of a shown XML file.
#include "export/UnitError.h"
#include "platform/Icons.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/TWebBrowser.h"
#include "platform/core/ReadableFile.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSource.h"
#include "shell/UnitPageSourceRTF.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Shown in status panel 1 while a document or URL loads.
const QString kLoading = QStringLiteral("Загрузка документа ...");

// Enter in the URL box. The editable combo box is the focus widget (its line edit hands the
// focus to it), so the key arrives at the box; the box would pass it on to its line edit
// directly, past any filter there. Taken here, the key reaches neither, so it does not
// also choose a list entry that matches the text.
class UrlKeyFilter : public QObject
{
public:
    using QObject::QObject;
    // Only Return and Enter key presses are consumed; returning true stops their delivery, and
    // every other event goes to the base class, which passes it on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Navigates without adding the text to the history; the finished page's location
                // is recorded when the document completes.
                FormMain->cmbUrlKeyDown(key);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

void TFormMain::connectSourceCommands()
{
    // The two RTF actions share this handler with the general ones; it tells them apart by "RTF"
    // in the sender's object name.
    for (QAction* a : {NSourceOpen, tbOpenSource, NRTF, tbRTF})
        connect(a, &QAction::triggered, this, [this, a] { NSourceOpenClick(a); });
    for (QAction* a : {N7, NSourceClose})
        connect(a, &QAction::triggered, this, [this, a] { NSourceCloseClick(a); });
    connect(NSourceCloseAll, &QAction::triggered, this, [this] { NSourceCloseAllClick(NSourceCloseAll); });
    for (QAction* a : {NURL, tbOpenURL})
        connect(a, &QAction::triggered, this, [this, a] { NURLClick(a); });
    connect(sbGo, &QToolButton::clicked, this, [this] { sbGoClick(sbGo); });
    connect(cmbUrl, &QComboBox::activated, this, [this] { sbGoClick(cmbUrl); });
    // One filter object serves both the box and its line edit; it is parented to the box, so it is
    // deleted together with it.
    auto* urlKeys = new UrlKeyFilter(cmbUrl);
    cmbUrl->installEventFilter(urlKeys);
    cmbUrl->lineEdit()->installEventFilter(urlKeys);
    // Only an entry chosen from the list loads through the box's activation: the box would
    // also activate the entry that matches its text whenever the operator leaves it, and
    // so load the address just loaded (by Enter, the button or the page itself) once more.
    disconnect(cmbUrl->lineEdit(), &QLineEdit::editingFinished, cmbUrl, nullptr);
    connect(tbBack, &QAction::triggered, this, [this] { tbBackClick(tbBack); });
    connect(tbForward, &QAction::triggered, this, [this] { tbForwardClick(tbForward); });
    connect(tbStop, &QAction::triggered, this, [this] { tbStopClick(tbStop); });
    connect(tbRefresh, &QAction::triggered, this, [this] { tbRefreshClick(tbRefresh); });
    connect(tbHome, &QAction::triggered, this, [this] { tbHomeClick(tbHome); });
    // Each zoom item carries its zoom value in its tag, which the handler copies into the current
    // page.
    for (QAction* a : ZoomItems)
        connect(a, &QAction::triggered, this, [this, a] { N100prClick(a); });
    // Both menus recompute their items' enabled state each time they are about to open.
    connect(pmSource, &QMenu::aboutToShow, this, &TFormMain::pmSourcePopup);
    connect(NXML, &QMenu::aboutToShow, this, &TFormMain::NXMLClick);
    for (QAction* a : {NMainSaveXML, NSaveXML})
        connect(a, &QAction::triggered, this, [this, a] { NSaveXMLClick(a); });
    connect(NMoveToProject, &QAction::triggered, this, [this] { NMoveToProjectClick(NMoveToProject); });
}

// The browser is created lazily on the first call, placed in CppWBHost's layout, and has its three
// signals connected once; every later call returns the same instance.
TWebBrowser* TFormMain::UrlBrowser()
{
    if (!CppWB) {
        CppWB = new TWebBrowser(CppWBHost);
        CppWB->setObjectName(QStringLiteral("CppWB"));
        CppWBHost->layout()->addWidget(CppWB);
        connect(CppWB, &TWebBrowser::CommandStateChange, this, &TFormMain::CppWBCommandStateChange);
        connect(CppWB, &TWebBrowser::DocumentComplete, this, &TFormMain::CppWBDocumentComplete);
        connect(CppWB, &TWebBrowser::ProgressChange, this, &TFormMain::CppWBProgressChange);
    }
    return CppWB;
}

// An out-of-range index, including -1 when no tab is current, gives an empty caption.
QString TFormMain::PageCaption(int index) const
{
    return index >= 0 && index < PageControlSource->count() ? PageControlSource->tabText(index) : QString();
}

// widget() returns null for an invalid index, so the result is then an empty string; otherwise it
// is the page's "Hint" property.
QString TFormMain::PageHint(int index) const
{
    QWidget* page = PageControlSource->widget(index);
    return page ? page->property("Hint").toString() : QString();
}

// Starts at 1, which skips the URL page at index 0; pages with an empty hint are left out.
QStringList TFormMain::SourceDocumentPaths() const
{
    QStringList paths;
    for (int i = 1; i < PageControlSource->count(); ++i)
        if (const QString hint = PageHint(i); !hint.isEmpty())
            paths << hint;
    return paths;
}

void TFormMain::NSourceOpenClick(QObject* Sender)
{
    // A null sender, or any sender without "RTF" in its name, opens in the general mode with the
    // wider filter.
    const bool rtfMode = Sender && Sender->objectName().contains(QLatin1String("RTF"));
    bw::FileDialogOptions dialog;
    dialog.title = QStringLiteral("Открыть источник");
    dialog.filter = rtfMode
        ? QStringLiteral("Текст в формате RTF (*.rtf)|*.rtf|Текстовый файл (*.txt)|*.txt")
        : QStringLiteral("Все (*.doc, *.rtf, *.htm, *.html, *.mht, *.pdf, *.txt)|*.doc;*.rtf;*.htm;*.html;*.mht;*.pdf;*.txt|"
                         "Документ Word (*.doc)|*.doc|Web-страница (*.htm, *.html, *.mht)|*.htm;*.html;*.mht|"
                         "Текст в формате RTF (*.rtf)|*.rtf|Текст в формате PDF (*.pdf)|*.pdf|"
                         "Текстовый файл (*.txt)|*.txt");
    dialog.initialDir = LastSourceFileName.isEmpty() ? QStringLiteral("C:") : QFileInfo(LastSourceFileName).absolutePath();
    if (!bw::ExecuteOpenDialog(dialog))
        return;
    const QString path = dialog.fileName;
    // What is no readable document (a pipe would block the program until someone writes
    // into it) is refused before anything changes: no page is made or replaced.
    if (const QString reason = bw::io::NotReadableReason(path); !reason.isEmpty()) {
        bw::MessageBox(QStringLiteral("Не удалось открыть файл ") + path + QStringLiteral(":\n") + reason,
                       QStringLiteral("Ошибка"), bw::MB_TASKMODAL | bw::MB_ICONSTOP);
        return;
    }
    repaint();
    LastSourceFileName = path;

    // A page already showing the same path is deleted first, so opening a document again replaces
    // its page instead of duplicating it.
    for (int i = 0; i < PageControlSource->count(); ++i) {
        if (PageHint(i) == path) {
            delete PageControlSource->widget(i);
            break;
        }
    }

    const QString caption = QFileInfo(path).fileName();
    if (!rtfMode) {
        auto* page = new TPageSource(this);
        page->SetHint(path);
        const int index = PageControlSource->addTab(page, bw::GlyphIcon(QStringLiteral("И"), QColor(0x00, 0x69, 0x7C)), caption);
        PageControlSource->setTabToolTip(index, path);
        PageControlSource->setCurrentIndex(index);
        StatusBarMain->SetPanelText(1, kLoading);
        repaint();
        // The call blocks until the page's browser is no longer busy; the project is then marked
        // modified without checking whether the load succeeded.
        page->CppWebBrowser->Navigate(path);
        page->CppWebBrowser->WaitWhileBusy();
        Modified = 1;
        return;
    }

    auto* page = new TPageSourceRTF(this);
    page->SetHint(path);
    const int index = PageControlSource->addTab(page, bw::GlyphIcon(QStringLiteral("rtf"), QColor(0x00, 0x69, 0x7C)), caption);
    PageControlSource->setTabToolTip(index, path);
    PageControlSource->setCurrentIndex(index);
    StatusBarMain->SetPanelText(1, kLoading);
    repaint();
    QString error;
    // The status text is cleared whatever the outcome, and the project is marked modified only
    // when the file was read.
    const bool loaded = page->RichEdit->LoadFromFile(path, &error);
    StatusBarMain->SetPanelText(1, QString());
    if (!loaded) {
        // The page stays, empty; the project has not changed.
        bw::MessageBox(QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(":\n") + error,
                       QStringLiteral("Ошибка"), bw::MB_TASKMODAL | bw::MB_ICONSTOP);
        return;
    }
    Modified = 1;
}

void TFormMain::NSourceCloseClick(QObject*)
{
    const int index = PageControlSource->currentIndex();
    // Index 0 is the URL page, which is only hidden and never deleted; -1 closes nothing, yet
    // Modified is set in every case.
    if (index != 0) {
        if (index > 0)
            delete PageControlSource->widget(index);
    } else {
        PageControlSource->setTabVisible(0, false);
    }
    Modified = 1;
}

void TFormMain::NSourceCloseAllClick(QObject*)
{
    // Repeatedly deletes the page at index 1 until only the URL page is left, then hides that page
    // as well.
    while (PageControlSource->count() >= 2)
        delete PageControlSource->widget(1);
    PageControlSource->setTabVisible(0, false);
    Modified = 1;
}

void TFormMain::NURLClick(QObject*)
{
    PageControlSource->setTabVisible(0, true);
    PageControlSource->setCurrentIndex(0);
    // Called only so the browser exists; nothing is loaded until Enter, Go or a history entry is
    // used.
    UrlBrowser();
}

void TFormMain::cmbUrlKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    StatusBarMain->SetPanelText(1, kLoading);
    UrlBrowser()->Navigate(cmbUrl->currentText());
}

void TFormMain::sbGoClick(QObject*)
{
    StatusBarMain->SetPanelText(1, kLoading);
    const QString url = cmbUrl->currentText();
    // Unlike Enter, the Go button records the typed address in the history straight away.
    UrlBrowser()->Navigate(url);
    AddUrlToHistory(url);
}

void TFormMain::CppWBDocumentComplete()
{
    // The box is set to the browser's current location, and that location is what gets recorded in
    // the history.
    const QString location = UrlBrowser()->LocationURL();
    cmbUrl->setEditText(location);
    EndRunStatus();
    AddUrlToHistory(location);
}

void TFormMain::AddUrlToHistory(const QString& url)
{
    // The list is compared with the text of the box (case-insensitively), as the list
    // control does; the entry added is the URL given.
    const QString text = cmbUrl->currentText();
    if (cmbUrl->findText(text, Qt::MatchFixedString) >= 0)
        return;
    // Blocks the box's signals, so inserting an entry and clearing the selection start no load;
    // the history is capped at 20 entries: when an insert makes 21, the oldest entry at index 20
    // is removed.
    const QSignalBlocker block(cmbUrl);
    cmbUrl->insertItem(0, url);
    if (cmbUrl->count() == 21)
        cmbUrl->removeItem(20);
    // Clears the selection and puts back the text that was in the box before the insert.
    cmbUrl->setCurrentIndex(-1);
    cmbUrl->setEditText(text);
}

void TFormMain::tbBackClick(QObject*)
{
    // After the browser steps back, the box shows the location the browser now reports.
    UrlBrowser()->GoBack();
    cmbUrl->setEditText(CppWB->LocationURL());
}

void TFormMain::tbForwardClick(QObject*)
{
    UrlBrowser()->GoForward();
    cmbUrl->setEditText(CppWB->LocationURL());
}

void TFormMain::tbStopClick(QObject*)
{
    UrlBrowser()->Stop();
    EndRunStatus();
}

void TFormMain::tbRefreshClick(QObject*)
{
    UrlBrowser()->Refresh();
}

void TFormMain::tbHomeClick(QObject*)
{
    UrlBrowser()->GoHome();
}

void TFormMain::CppWBCommandStateChange(int command, bool enable)
{
    switch (command) {
    case TWebBrowser::CSC_NAVIGATEFORWARD: tbForward->setEnabled(enable); break;
    case TWebBrowser::CSC_NAVIGATEBACK: tbBack->setEnabled(enable); break;
    // The Stop button's state is refreshed from the browser's busy flag each time the browser
    // announces a command update.
    case TWebBrowser::CSC_UPDATECOMMANDS: tbStop->setEnabled(UrlBrowser()->Busy()); break;
    default: break;
    }
}

void TFormMain::CppWBProgressChange(int progress, int progressMax)
{
    ShowLoadProgress(UrlBrowser()->Busy(), progress, progressMax);
}

void TFormMain::N100prClick(QObject* Sender)
{
    // Only TPageSource pages have a zoom; on any other page the click changes nothing.
    if (auto* page = qobject_cast<TPageSource*>(PageControlSource->currentWidget())) {
        page->Zoom = bw::Tag(Sender);
        page->ApplyZoom();
    }
}

void TFormMain::pmSourcePopup()
{
    // All three items start disabled, and each case below enables only its own.
    NSaveXML->setEnabled(false);
    NScale->setEnabled(false);
    NMoveToProject->setEnabled(false);
    const int index = PageControlSource->currentIndex();
    const QString caption = PageCaption(index);
    // Both checks are case-sensitive, so a caption such as "a.XML" is not treated as XML.
    if (QFileInfo(caption).suffix() == QLatin1String("xml") && caption.endsWith(QLatin1String(".xml"))) {
        // For an XML page, saving is offered only after a run with no errors and never for
        // journal_test.xml; the other two items stay disabled.
        NSaveXML->setEnabled(caption != QLatin1String("journal_test.xml") && FormError->ErrorCount == 0);
        return;
    }
    auto* page = qobject_cast<TPageSource*>(PageControlSource->currentWidget());
    // Scale and moving to the project folder apply only to TPageSource pages past the URL page
    // whose SourceKind is 1; the zoom item whose tag equals the page's zoom is checked.
    if (index >= 1 && page && page->SourceKind == 1) {
        NScale->setEnabled(true);
        NMoveToProject->setEnabled(true);
        for (QAction* a : ZoomItems)
            if (a->isCheckable() && bw::Tag(a) == page->Zoom)
                a->setChecked(true);
    }
}

void TFormMain::NXMLClick()
{
    const QString caption = PageCaption(PageControlSource->currentIndex());
    // This main-menu item checks only the .xml ending and the error count.
    NMainSaveXML->setEnabled(caption.endsWith(QLatin1String(".xml")) && FormError->ErrorCount == 0);
}

void TFormMain::NSaveXMLClick(QObject*)
{
    const int index = PageControlSource->currentIndex();
    // The page caption names the file to copy, and the page's hint is offered as the name to save
    // under.
    SaveXmlAs(PageCaption(index), PageHint(index));
}

void TFormMain::SaveXmlAs(const QString& name, const QString& suggestedName)
{
    bw::FileDialogOptions dialog;
    dialog.title = QStringLiteral("Сохранить файл XML");
    dialog.filter = QStringLiteral("Файл XML (*.xml)|*.xml|");
    dialog.defaultExt = QStringLiteral("xml");
    dialog.fileName = suggestedName;
    dialog.overwritePrompt = true;
    // The dialog starts in the folder of the last saved XML file, otherwise the project's folder,
    // otherwise StartDir.
    if (!LastXmlFileName.isEmpty())
        dialog.initialDir = QFileInfo(LastXmlFileName).absolutePath();
    else if (!ProjectFileName.isEmpty())
        dialog.initialDir = QFileInfo(ProjectFileName).absolutePath();
    else
        dialog.initialDir = StartDir;
    if (!bw::ExecuteSaveDialog(dialog))
        return;
    // The chosen place is remembered only once the file is there.
    QString error;
    // Copies the file of that name in StartDir to the chosen place, replacing any file already
    // there.
    if (!bw::sys::CopyFileReplacing(QDir(StartDir).filePath(name), dialog.fileName, &error)) {
        bw::MessageBox(QStringLiteral("Не удалось сохранить файл XML\n") + QDir::toNativeSeparators(dialog.fileName)
                           + QLatin1Char('\n') + error,
                       QStringLiteral("Ошибка"), bw::MB_TASKMODAL | bw::MB_ICONSTOP);
        return;
    }
    LastXmlFileName = dialog.fileName;
}

void TFormMain::NMoveToProjectClick(QObject*)
{
    // A project without a file name has no folder to copy into.
    if (ProjectFileName.isEmpty()) {
        bw::MessageBox(QStringLiteral("Сначала сохраните проект!"), QStringLiteral("Предупреждение"),
                       bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION);
        return;
    }
    const QString source = PageHint(PageControlSource->currentIndex());
    const QString folder = QFileInfo(ProjectFileName).absolutePath();
    // The copy keeps the source's file name in the project folder; the page itself still shows the
    // original path.
    const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
    QString error;
    if (!bw::sys::CopyFileReplacing(source, target, &error)) {
        // The file that could not be copied and where it was to go: the copy in the folder
        // does not exist, or is still the earlier one.
        bw::MessageBox(QStringLiteral("Не удалось скопировать файл в папку проекта\n") + QDir::toNativeSeparators(source)
                           + QStringLiteral("\nПапка проекта: ") + QDir::toNativeSeparators(folder) + QLatin1Char('\n')
                           + error,
                       QStringLiteral("Ошибка"), bw::MB_TASKMODAL | bw::MB_ICONSTOP);
    }
}
