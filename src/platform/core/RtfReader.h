// Reading RTF into a QTextDocument: the rich edit's load and paste.
//
// Understands what word processors and rich edits put into documents and on the
// clipboard: the font table with a character set per font (the text of each font is
// decoded in that font's code page), \'hh and \uN with \ucN, bold, italic, underline,
// superscript and subscript, colours, font sizes, paragraphs, soft line breaks and tabs.
// Pictures, objects, style sheets, document information, headers and footers, field
// instructions, hidden text and every {\* ...} group are skipped. Any bytes are safe to
// read: malformed input gives whatever text could be recovered, never a failure.
#pragma once

#include <QByteArray>

class QTextCursor;
class QTextDocument;

namespace bw::rtf {

// True when the bytes begin (after blanks and line breaks) with "{\rtf".
bool looksLikeRtf(const QByteArray& data);

// Replaces the whole content of doc with the RTF. Returns false, leaving doc as it was,
// when the bytes are not RTF.
bool readRtf(const QByteArray& rtf, QTextDocument* doc);

// Inserts the RTF at the cursor, replacing its selection, as a paste does; the cursor
// ends after the inserted text. The closing paragraph mark of the RTF is the end of the
// inserted text, not a paragraph break. Returns false, inserting nothing, when the bytes
// are not RTF.
bool readRtf(const QByteArray& rtf, QTextCursor& cursor);

}  // namespace bw::rtf
