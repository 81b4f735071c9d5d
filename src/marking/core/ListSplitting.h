// Splitting an article's list of references into one reference per line: a reference may
// run over several lines of the source, lines may carry a numbering ("1.", "[12]") and
// words may be hyphenated at line ends.
#pragma once

#include <QString>

class QTextCharFormat;
class QTextDocument;

namespace bw::refs {

// Where a line of a reference list stands:
//   0       the line continues the reference above it (also an empty line);
//   1       the line begins a new reference;
//   2 .. 7  the line begins a new reference after a numbering of (result - 1) characters,
//           which is to be removed.
// A line begins a reference when a surname with its initial, initials with their surname,
// or a patent designation stands at its start, or after a numbering ("1. ", "[12] ").
int ReferenceStart(const QString& line);

// Makes the document one reference per line, walking from the last line up: a line that
// begins a reference loses its numbering, any other line is joined to the end of the line
// above. At a join a word hyphenated with "-" and a soft hyphen is put together again;
// otherwise a blank separates the two parts. The five characters from each join get the
// mark format, so that the joins can be reviewed. The first line is always kept, losing
// its numbering. Soft line breaks count as line breaks (they become paragraph breaks), and
// table cells as lines of their own (tables become paragraphs).
void SplitReferenceList(QTextDocument* doc, const QTextCharFormat& mark);

}  // namespace bw::refs
