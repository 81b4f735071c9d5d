// The marking engine: taking the selection of the active source at mouse-down on a field
// button, and putting it into the current tree as a value of its field.
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitPrompt.h"
#include "platform/TWebBrowser.h"
#include "shell/TreeNodes.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSource.h"
#include "shell/UnitPageSourceRTF.h"
#include "shell/UnitTree.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QWebEngineView>

namespace {
// The extension of a location: from the last dot after the last "/", "\" or ":".
QString locationExtension(const QString& location)
{
    const qsizetype sep = std::max({location.lastIndexOf(QLatin1Char('/')), location.lastIndexOf(QLatin1Char('\\')),
                                    location.lastIndexOf(QLatin1Char(':'))});
    const qsizetype dot = location.lastIndexOf(QLatin1Char('.'));
    return dot > sep ? location.mid(dot).toLower() : QString();
}

// The window that takes the viewer's keys (the PDF viewer of a browser control).
QWidget* documentWindow(TWebBrowser* browser)
{
    QWidget* view = browser->WebView();
    return view->focusProxy() ? view->focusProxy() : view;
}

// Ctrl+C as the keyboard would send it, to the viewer of a browser control; the control
// waits for the copy (and knows when none can come).
void sendCopyKeystrokes(TWebBrowser* browser, QWidget* w)
{
    browser->ExpectCopy();
    w->setFocus();
    QKeyEvent ctrlDown(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QKeyEvent cDown(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    QKeyEvent cUp(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    for (QKeyEvent* e : {&ctrlDown, &cDown, &cUp, &ctrlUp})
        QApplication::sendEvent(w, e);
    browser->WaitForClipboard();
}

// The browser's copy command, waiting for its result.
void copyFrom(TWebBrowser* browser)
{
    browser->ExecCopy();
    browser->WaitForClipboard();
}

void expandAll(QTreeWidgetItem* node)
{
    node->setExpanded(true);
    for (int i = 0; i < node->childCount(); ++i)
        expandAll(node->child(i));
}

// Greys the selection of a rich-text source, so the operator sees what was taken. The grey
// is the program's mark, not an edit of the operator's: while the page holds no edits of
// the operator's to undo, it stays out of the page's undo history. Recorded, every capture
// left a few undo steps behind for good (a long session piled up thousands), and Ctrl+Z
// took the marks off. After an edit of the operator's the grey is recorded as any change,
// so that history is never thrown away.
void greyOutTaken(bw::TRichEdit* edit)
{
    QTextDocument* doc = edit->document();
    const bool outOfHistory = doc->isUndoRedoEnabled() && !doc->isUndoAvailable() && !doc->isRedoAvailable();
    if (outOfHistory)
        doc->setUndoRedoEnabled(false);
    edit->SetSelColor(0x808080);
    if (outOfHistory)
        doc->setUndoRedoEnabled(true);
}

// Expands the topmost of the node's two nearest ancestors above its parent (the category's
// group, or the group's owner) with everything beneath it.
void expandAround(TTreeNode* category)
{
    TTreeNode* parent = category->Parent();
    if (!parent)
        return;
    expandAll(parent->Parent() ? parent->Parent() : parent);
}
}  // namespace

void TFormInstrument::sbVolumeMouseDown(QObject*)
{
    // The left Ctrl key: the platform does not tell the two Ctrl keys apart.
    AppendMode = (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) ? 1 : 0;
    SourceWnd = CopySelection();
}

QWidget* TFormInstrument::CopySelection()
{
    QApplication::clipboard()->clear();
    TextOnly = 0;
    QTabWidget* sources = FormMain->PageControlSource;
    const int index = sources->currentIndex();

    if (index < 1) {
        TWebBrowser* browser = FormMain->CppWB;
        if (!browser)
            return nullptr;
        const QString ext = locationExtension(browser->LocationURL());
        if (ext == QLatin1String(".pdf")) {
            FormMain->BrowserDocWnd = documentWindow(browser);
            sendCopyKeystrokes(browser, FormMain->BrowserDocWnd);
            SourceKind = 2;
            return FormMain->BrowserDocWnd;
        }
        if (ext == QLatin1String(".doc") || ext == QLatin1String(".rtf")) {
            // The document is shown as a converted page: its copy command takes the selection.
            FormMain->BrowserDocWnd = documentWindow(browser);
            copyFrom(browser);
            SourceKind = 1;
            return FormMain->BrowserDocWnd;
        }
        TextOnly = FormMain->sbOnlyText->isChecked() ? 1 : 0;
        copyFrom(browser);
        SourceKind = 0;
        return nullptr;
    }

    QWidget* page = sources->currentWidget();
    if (auto* rtfPage = qobject_cast<TPageSourceRTF*>(page)) {
        bw::TRichEdit* edit = rtfPage->RichEdit;
        if (edit->SelLength() > 0) {
            rtfPage->LastSelStart = edit->SelStart();
            rtfPage->LastSelLength = edit->SelLength();
            edit->CopyToClipboard();
            greyOutTaken(edit);
        }
        SourceKind = -1;
        return nullptr;
    }

    auto* source = qobject_cast<TPageSource*>(page);
    if (!source)
        return nullptr;
    SourceKind = source->SourceKind;
    if (SourceKind == 1 || SourceKind == 2) {
        if (!source->DocWnd)
            source->DocWnd = documentWindow(source->CppWebBrowser);
        if (SourceKind == 2)
            sendCopyKeystrokes(source->CppWebBrowser, source->DocWnd);
        else
            copyFrom(source->CppWebBrowser);
        return source->DocWnd;
    }
    copyFrom(source->CppWebBrowser);
    return nullptr;
}

void TFormInstrument::SaveFocusSource()
{
    FormMain->PanelLang->setFocus();
}

void TFormInstrument::RestoreFocus(QWidget* w)
{
    if (w)
        w->setFocus();
    FormTree->CurrentTree()->horizontalScrollBar()->setValue(0);
}

TTreeNode* TFormInstrument::FindNode(TTreeNode* parent, const QString& text, bool partial)
{
    TTreeView* tree = FormTree->CurrentTree();
    const int n = parent ? parent->Count() : tree->RootCount();
    for (int i = 0; i < n; ++i) {
        TTreeNode* node = parent ? parent->Item(i) : tree->Root(i);
        if (partial ? node->Text().contains(text) : node->Text() == text)
            return node;
    }
    return nullptr;
}

TTreeNode* TFormInstrument::AddNode(TTreeNode* parent, const QString& text, int placeIndex)
{
    auto* data = new TMyData;
    data->PlaceIndex = placeIndex;
    data->FlagInfo = 0;
    TTreeView* tree = FormTree->CurrentTree();
    TTreeNode* node = tree->AddChild(parent, text, data);
    node->SetImageIndex(imgField);
    FormMain->Modified = 1;
    tree->SortByPlaceIndex();
    tree->Select(node);
    return node;
}

TTreeNode* TFormInstrument::AddValueNode(TTreeNode* parent, const QString& text, bool fromClipboard)
{
    auto* data = new TMyData;
    data->PlaceIndex = 1;
    data->FlagInfo = 1;
    bw::TRichEdit* editor = FormEdit->RichEditInfo;
    editor->Clear();
    if (!fromClipboard)
        editor->setPlainText(text);
    else if (TextOnly == 1)
        editor->PastePlain();
    else
        editor->PasteFromClipboard();
    const QString label = FormEdit->GetCleanText();
    FormEdit->SaveContent(data);
    TTreeView* tree = FormTree->CurrentTree();
    TTreeNode* node = tree->AddChild(parent, label, data);
    node->SetImageIndex(imgValue);
    FormMain->Modified = 1;
    expandAround(parent);
    tree->Select(node);
    return node;
}

TTreeNode* TFormInstrument::AppendToValueNode(TTreeNode* value)
{
    bw::TRichEdit* editor = FormEdit->RichEditInfo;
    // The new text, cleaned by the label rule, becomes the clipboard's content.
    editor->Clear();
    if (TextOnly == 1)
        editor->PastePlain();
    else
        editor->PasteFromClipboard();
    FormEdit->GetCleanText();
    editor->selectAll();
    editor->CutToClipboard();
    // The old value with the new text as a paragraph of its own at its end.
    editor->Clear();
    editor->SetRtfText(value->Data()->Content);
    editor->moveCursor(QTextCursor::End);
    editor->textCursor().insertBlock();
    editor->moveCursor(QTextCursor::End);
    editor->PasteFromClipboard();
    value->SetText(FormEdit->GetCleanText());
    FormEdit->SaveContent(value->Data());
    FormMain->Modified = 1;
    if (TTreeNode* category = value->Parent())
        expandAround(category);
    FormTree->CurrentTree()->Select(value);
    return value;
}

TTreeNode* TFormInstrument::PutValue(TTreeNode* group, const QString& key, int placeIndex, const QString& head)
{
    TTreeNode* category = FindNode(group, key, false);
    TTreeNode* value = nullptr;
    if (!category) {
        category = AddNode(group, key, placeIndex);
        value = AddValueNode(category, QString(), true);
    } else if (category->Count() == 0) {
        value = AddValueNode(category, QString(), true);
    } else if (category->Item(0)->Text() == kNoData) {
        delete category->Item(0);
        value = AddValueNode(category, QString(), true);
    } else {
        const int choice = AppendMode == 1 ? 2 : AskOperation(head, key, category->Item(0)->Text());
        if (choice == 0)
            return nullptr;
        if (choice == 1) {
            delete category->Item(0);
            value = AddValueNode(category, QString(), true);
        } else {
            value = AppendToValueNode(category->Item(0));
        }
    }
    FormTree->CurrentTree()->scrollToItem(value);
    return value;
}

int TFormInstrument::AskOperation(const QString& head, const QString& key, const QString& oldLabel)
{
    FormPrompt->setWindowTitle(QStringLiteral("Выбор операции."));
    const QString line = QStringLiteral("<") + key + QStringLiteral("> = ") + oldLabel;
    if (!head.isEmpty()) {
        FormPrompt->Label1->setText(head);
        FormPrompt->Label2->setText(line);
    } else {
        FormPrompt->Label1->setText(line);
        FormPrompt->Label2->clear();
    }
    FormPrompt->ShowModal();
    return FormPrompt->Choice;
}

void TFormInstrument::PopupForButton(QObject* Sender)
{
    static const QHash<QString, QString> menus = {
        {QStringLiteral("sbCodeCountry"), QStringLiteral("pmIndCode")},
        {QStringLiteral("sbArtType"), QStringLiteral("pmArtType")},
        {QStringLiteral("sbArtCode"), QStringLiteral("pmArtCode")},
        {QStringLiteral("sbKeyWords"), QStringLiteral("pmKWSeparator")},
        {QStringLiteral("sbBookKeyWords"), QStringLiteral("pmKWSeparator")},
        {QStringLiteral("sbBookCode"), QStringLiteral("pmBookCode")},
        {QStringLiteral("sbBookType"), QStringLiteral("pmBookType")},
        {QStringLiteral("sbBookFiles"), QStringLiteral("pmBookFiles")},
        {QStringLiteral("sbBookArticleFiles"), QStringLiteral("pmBookFiles")},
    };
    auto* button = qobject_cast<QWidget*>(Sender);
    QMenu* menu = Popup(menus.value(Sender->objectName()));
    if (button && menu)
        menu->popup(button->mapToGlobal(QPoint(0, 0)));
}
