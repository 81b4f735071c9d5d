// Clean-ups of pasted rich text that never change a format while walking the document:
// tables become lines, and the blanks a browser or word processor writes as no-break
// spaces become ordinary blanks.
#pragma once

#include <QChar>
#include <QString>

class QTextDocument;

namespace bw::text {

// A blank that looks like one on screen but is another character: the no-break space,
// the narrow no-break space and the figure space.
bool isHiddenBlank(QChar c);

// Replaces every hidden blank of the document by an ordinary blank, keeping the format of
// each character. Returns the number of characters replaced.
int normalizeBlanks(QTextDocument* doc);

// Rewrites every table of the document (and any other frame) as plain paragraphs: one
// paragraph per table row, its non-empty cells joined by cellSeparator, the paragraphs of
// one cell by a blank. Character formats are kept; text outside tables is left as it was.
// Afterwards the document holds no frame markers. Returns false when there was no table.
bool flattenTables(QTextDocument* doc, QChar cellSeparator);

// True when the HTML flavour of a clipboard is no HTML at all but the plain text again, as
// a PDF viewer puts it there: it holds no tag, or it is the text flavour itself (line
// breaks and blanks at the ends aside). Read as HTML it would lose every line break, so
// the text flavour is taken instead. False when there is no text flavour to take.
bool isPlainTextAsHtml(const QString& html, const QString& plain);

// The text cut after `length` code units, with `mark` (an ellipsis) after the cut; a text
// that is no longer comes back as it is. A character outside the basic plane (an emoji, a
// mathematical letter copied from a PDF) takes two code units: a cut in its middle keeps
// it whole, since half of one shows as a broken glyph.
QString cutText(const QString& text, qsizetype length, const QString& mark);

}  // namespace bw::text
