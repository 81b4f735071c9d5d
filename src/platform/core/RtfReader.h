// Reading RTF into a QTextDocument: the rich edit's load and paste.
//
// Understands what word processors and rich edits put into documents and on the
// clipboard: the font table with a character set per font (the text of each font is
// decoded in that font's code page as word processors decode it: character set 0 in
// windows-1252, a font with none in the document's code page), \'hh and \uN with \ucN,
// bold, italic, underline, superscript and subscript, colours, font sizes, paragraphs,
// soft line breaks and tabs. The cells of a table, and of a table in a table, end in a tab,
// its rows, a column break, a page break as paragraphs. Symbol fonts are read by their own
// tables (SymbolFonts.h), text given in two forms (\upr) by its Unicode form (\ud). The
// bullet or number of a list's item (\listtext, \pntext) with the tab or blank after it is
// shown as text marked as a list's marker (ListMarkers.h); a paste leaves it out.
//
// Read whole (a document the operator views), a document also shows
// - its footnotes and endnotes: the mark (\chftn) just before a note is numbered as the
//   document numbers them (footnotes and endnotes apart, 1, 2, 3..., a, b, c..., i, ii,
//   iii..., *, †, ‡...), from the number it sets, through the whole document,
//   in superscript as the notes come, a mark that no note follows shows nothing; the note
//   follows the paragraph that holds its mark, as a paragraph of its own that begins with
//   its mark, so the text around a mark stays in one piece; a note in a note follows the
//   paragraph of the note that holds its mark;
// - the text of its text boxes (\shp with \shptxt, and old drawing objects with
//   \dptxbxtext), once, before the paragraph the box is anchored in; the fallback a shape
//   carries for old readers (\shprslt) is not read, nor \nonshppict;
// - its PNG and JPEG pictures (\pngblip, \jpegblip), as images held by the document under
//   names of their own, at the size the document places them at (their goal size, else the
//   extent of the shape they fill), decoded at no more than twice that, whatever
//   allocation limit Qt's image reader has; a picture with no size is shown and decoded
//   no wider than the page's text (the document's page less its margins, or A4's); a
//   picture of another kind (WMF, EMF, ...), a damaged one or one beyond the bounds
//   (16 MB of data, 40 million pixels, 256 MB decoded for all the pictures of a reading
//   together, each counted at 4 KB at least) shows "[рисунок]" in its place;
// - the text of its page headers and footers (\header, \headerf, \footerl, ...), before the
//   first paragraph of their section, each text once in a section (Word writes the headers
//   of left and right pages alike);
// - the result of an embedded object.
// Style sheets, document information, field instructions, hidden text and hidden pictures,
// comments (with \* or the older way without), the plain text of nested tables for readers
// that know none (\nonesttables) and every other {\* ...} group are skipped. Any bytes are
// safe to read: malformed input gives whatever text could be recovered, never a failure.
// However deep the groups nest, their text is read; past 1,000 levels a group's formatting
// is the one at that depth, and past 1,000 notes and boxes one inside another, a deeper one
// is read as text of the one it is in.
// Reading takes time in proportion to the document.
#pragma once

#include <QByteArray>

class QTextCursor;
class QTextDocument;

namespace bw::rtf {

// What besides the text of the body a reading takes: a document the operator views shows
// its headers, footers, notes, text boxes and pictures; a paste into a value takes the
// body text alone.
enum class Content { Whole, BodyText };

// True when the bytes begin (after blanks and line breaks) with "{\rtf".
bool looksLikeRtf(const QByteArray& data);

// Replaces the whole content of doc with the RTF. Returns false, leaving doc as it was,
// when the bytes are not RTF.
bool readRtf(const QByteArray& rtf, QTextDocument* doc, Content content = Content::Whole);

// Inserts the RTF at the cursor, replacing its selection, as a paste does; the cursor
// ends after the inserted text. The closing paragraph mark of the RTF is the end of the
// inserted text, not a paragraph break. Returns false, inserting nothing, when the bytes
// are not RTF.
bool readRtf(const QByteArray& rtf, QTextCursor& cursor, Content content = Content::Whole);

}  // namespace bw::rtf
