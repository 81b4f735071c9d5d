#include "platform/TRichEdit.h"

#include "platform/core/CodePages.h"
#include "platform/core/DocumentText.h"
#include "platform/core/FileWriter.h"
#include "platform/core/ListMarkers.h"
#include "platform/core/RtfReader.h"
#include "platform/core/RtfWriter.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <vector>

namespace bw {

TRichEdit::TRichEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(true);
}

bool TRichEdit::LoadFromFile(const QString& path, QString* error)
{
    Clear();
    // A pipe or device is never opened (that alone could wait for a writer forever), and a
    // failure is told by the program's own reasons, in Russian.
    const io::ReadResult read = io::ReadWholeFile(path);
    if (!read) {
        if (error)
            *error = read.error;
        return false;
    }
    const QByteArray& bytes = read.bytes;
    if (rtf::looksLikeRtf(bytes))
        return SetRtfText(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = cp::fromCp1251(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    setPlainText(text);
    return true;
}

QByteArray TRichEdit::RtfText() const
{
    return rtf::writeRtf(document());
}

bool TRichEdit::SetRtfText(const QByteArray& rtf)
{
    if (!rtf::looksLikeRtf(rtf))
        return false;
    return rtf::readRtf(rtf, document());
}

void TRichEdit::Clear()
{
    clear();
    setCurrentCharFormat(QTextCharFormat());
}

QString TRichEdit::RawText() const
{
    // The document's characters one for one (no-break spaces stay), each paragraph or
    // line break as one '\n'.
    QString text = document()->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    return text;
}

QString TRichEdit::Text() const
{
    QString text = RawText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QStringList TRichEdit::Lines() const
{
    const QString text = RawText();
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

int TRichEdit::SelStart() const
{
    return textCursor().selectionStart();
}

int TRichEdit::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TRichEdit::SetSelection(int start, int length)
{
    QTextCursor c(document());
    const int end = document()->characterCount() - 1;
    start = std::clamp(start, 0, end);
    c.setPosition(start);
    c.setPosition(std::clamp(start + std::max(length, 0), 0, end), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString TRichEdit::SelText() const
{
    const QTextCursor selection = textCursor();
    QString text = rtf::withoutListMarkers(document(), selection.selectionStart(), selection.selectedText());
    text.remove(QChar(QChar::ObjectReplacementCharacter));  // a picture has no text
    text.replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\r\n"));
    text.replace(QChar(QChar::LineSeparator), QStringLiteral("\r\n"));
    return text;
}

QByteArray TRichEdit::SelRtf() const
{
    if (SelLength() == 0)
        return {};
    return rtf::writeRtf(document(), SelStart(), SelLength());
}

void TRichEdit::SetSelColor(int bgr)
{
    QTextCursor sel = textCursor();
    if (bgr >= 0) {
        QTextCharFormat f;
        f.setForeground(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
        sel.mergeCharFormat(f);
        return;
    }
    // Automatic colour: take the foreground off every run of the selection. The runs are
    // collected first and changed afterwards: a run whose format changes may merge with
    // its neighbour, which would pull the fragments out from under a walk.
    struct Run
    {
        int from;
        int to;
        QTextCharFormat format;
    };
    const int start = sel.selectionStart();
    const int end = sel.selectionEnd();
    std::vector<Run> runs;
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() <= end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int from = std::max(start, frag.position());
            const int to = std::min(end, frag.position() + frag.length());
            if (from < to && frag.charFormat().hasProperty(QTextFormat::ForegroundBrush))
                runs.push_back({from, to, frag.charFormat()});
        }
    }
    if (runs.empty())
        return;
    QTextCursor c(document());
    c.beginEditBlock();
    for (Run& run : runs) {
        c.setPosition(run.from);
        c.setPosition(run.to, QTextCursor::KeepAnchor);
        run.format.clearForeground();
        c.setCharFormat(run.format);
    }
    c.endEditBlock();
}

void TRichEdit::SetSelSize(int points)
{
    // The size set is the size shown: a size a pasted page gave relative to the text
    // (<font size=1> shows 12 points at 8 pixels) or in pixels goes as well. The pieces
    // that carry one are collected first and given their formats afterwards.
    QTextCursor selection = textCursor();
    if (!selection.hasSelection()) {
        // Nothing selected (an empty editor): what is typed next has the size. An empty
        // paragraph keeps it in its own format as well, so that a click into the editor,
        // which puts the caret there again, does not lose it.
        QTextCharFormat format = currentCharFormat();
        format.clearProperty(QTextFormat::FontSizeAdjustment);
        format.clearProperty(QTextFormat::FontPixelSize);
        format.setFontPointSize(points);
        if (selection.block().length() == 1)
            selection.setBlockCharFormat(format);
        setCurrentCharFormat(format);
        return;
    }
    const int from = selection.selectionStart();
    const int to = selection.selectionEnd();
    struct Piece
    {
        int from;
        int to;
        QTextCharFormat format;
    };
    std::vector<Piece> pieces;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            QTextCharFormat format = piece.charFormat();
            if (!format.hasProperty(QTextFormat::FontSizeAdjustment) && !format.hasProperty(QTextFormat::FontPixelSize))
                continue;
            const int start = std::max(from, piece.position());
            const int end = std::min(to, piece.position() + piece.length());
            if (start >= end)
                continue;
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.clearProperty(QTextFormat::FontPixelSize);
            format.setFontPointSize(points);
            pieces.push_back({start, end, format});
        }
    }
    QTextCharFormat size;
    size.setFontPointSize(points);
    selection.beginEditBlock();
    selection.mergeCharFormat(size);
    QTextCursor c(document());
    for (const Piece& piece : pieces) {
        c.setPosition(piece.from);
        c.setPosition(piece.to, QTextCursor::KeepAnchor);
        c.setCharFormat(piece.format);
    }
    selection.endEditBlock();
}

QMimeData* TRichEdit::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(SelText());
    // The list markers the reader shows are no part of what is taken, in any flavour.
    const QTextCursor selection = textCursor();
    if (rtf::listMarkerRanges(document(), selection.selectionStart(), selection.selectionEnd()).empty()) {
        data->setHtml(selection.selection().toHtml());
    } else {
        QTextDocument taken;
        QTextCursor(&taken).insertFragment(selection.selection());
        rtf::removeListMarkers(&taken);
        data->setHtml(taken.toHtml());
    }
    data->setData(QString::fromLatin1(kRtfMime), SelRtf());
    return data;
}

void TRichEdit::CopyToClipboard() const
{
    if (SelLength() > 0)
        QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TRichEdit::CutToClipboard()
{
    if (SelLength() == 0)
        return;
    CopyToClipboard();
    textCursor().removeSelectedText();
}

void TRichEdit::PasteFromClipboard()
{
    if (const QMimeData* data = QApplication::clipboard()->mimeData())
        insertFromMimeData(data);
}

void TRichEdit::PastePlain()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    QMimeData plain;
    plain.setText(data->text());
    insertFromMimeData(&plain);
}

int TRichEdit::RoomLeft() const
{
    if (m_maxLength <= 0)
        return std::numeric_limits<int>::max();
    return std::max(0, m_maxLength - (document()->characterCount() - 1) + SelLength());
}

void TRichEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source)
        return;
    const int room = RoomLeft();
    QTextCursor c = textCursor();
    const QByteArray rtfData = source->data(QString::fromLatin1(kRtfMime));
    QTextDocument incoming;
    // The body text of copied RTF: a word processor puts the notes and text boxes of a
    // selection on the clipboard too, which are no part of the value.
    if (!rtfData.isEmpty() && rtf::looksLikeRtf(rtfData))
        rtf::readRtf(rtfData, &incoming, rtf::Content::BodyText);
    // A PDF viewer puts its plain text up as HTML too; read as HTML its lines would run
    // together, so then the text flavour is taken.
    else if (source->hasHtml() && !(source->hasText() && text::isPlainTextAsHtml(source->html(), source->text())))
        incoming.setHtml(source->html());
    else if (source->hasText())
        incoming.setPlainText(source->text());
    else
        return;
    // What the operator sees is what goes in: table rows as lines, no-break and other
    // look-alike spaces as blanks.
    text::flattenTables(&incoming, m_cellSeparator);
    text::normalizeBlanks(&incoming);
    // A paste that would pass the maximum length is cut to what still fits.
    const int length = incoming.characterCount() - 1;
    QTextCursor all(&incoming);
    all.select(QTextCursor::Document);
    if (length > room) {
        all.setPosition(0);
        all.setPosition(room, QTextCursor::KeepAnchor);
    }
    c.beginEditBlock();
    c.insertFragment(all.selection());
    c.endEditBlock();
    setTextCursor(c);
}

void TRichEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_maxLength > 0 && !event->text().isEmpty() && event->text()[0].isPrint() && RoomLeft() <= 0)
        return;
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        const QTextCursor before = textCursor();
        QTextEdit::keyPressEvent(event);
        AnnounceSelectionChange(before);
        return;
    }
    // Ctrl+Y redoes, as in the rich edits of the system operators come from; the desktop's
    // own Redo key (Ctrl+Shift+Z here) stays.
    if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier && !isReadOnly()) {
        const QTextCursor before = textCursor();
        redo();
        AnnounceSelectionChange(before);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TRichEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The base control's menu, with its Undo and Redo announcing the selection they end.
    // The menu finds a link under the mouse by its place in the document.
    const QPoint inDocument = event->pos() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QMenu* menu = createStandardContextMenu(inDocument);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QTextCursor before = textCursor();  // the menu holds the input while it is open
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String("edit-undo") || action->objectName() == QLatin1String("edit-redo"))
            connect(action, &QAction::triggered, this, [this, before] { AnnounceSelectionChange(before); });
    menu->popup(event->globalPos());
}

void TRichEdit::AnnounceSelectionChange(const QTextCursor& before)
{
    const QTextCursor after = textCursor();
    if ((before.hasSelection() || after.hasSelection())
        && (before.anchor() != after.anchor() || before.position() != after.position()))
        Q_EMIT selectionChanged();
}

}  // namespace bw
