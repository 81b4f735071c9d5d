// RTF reader: a tokenizer (RtfReaderTokens) splits the bytes into groups, control words
// and text bytes; a parser (RtfReaderParser, RtfReaderDestinations) keeps the group state
// on a stack, fills the font and colour tables and routes text by destination; sinks
// (RtfReaderTargets) decode text bytes in their font's code page and insert formatted runs
// into the body or into a note's, box's or header's own document; pictures are decoded in
// RtfReaderPictures.
#include "platform/core/RtfReader.h"

#include "platform/core/RtfReaderParser.h"

#include <QTextCursor>
#include <QTextDocument>

#include <string_view>

namespace bw::rtf {

namespace {

// Offset of "{\rtf" after leading blanks and line breaks, or -1.
qsizetype rtfStart(const QByteArray& data)
{
    qsizetype i = 0;
    while (i < data.size() && std::string_view(" \t\r\n").find(data[i]) != std::string_view::npos)
        ++i;
    return QByteArrayView(data).sliced(i).startsWith("{\\rtf") ? i : -1;
}

}  // namespace

bool looksLikeRtf(const QByteArray& data)
{
    return rtfStart(data) >= 0;
}

bool readRtf(const QByteArray& rtf, QTextDocument* doc, Content content)
{
    const qsizetype start = rtfStart(rtf);
    if (start < 0)
        return false;
    // Loading is not an edit to undo; recording it would also slow big documents down.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    reader::Parser(rtf, start, cursor, content).run();
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    return true;
}

bool readRtf(const QByteArray& rtf, QTextCursor& cursor, Content content)
{
    const qsizetype start = rtfStart(rtf);
    if (start < 0)
        return false;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    reader::Parser(rtf, start, cursor, content).run();
    cursor.endEditBlock();
    return true;
}

}  // namespace bw::rtf
