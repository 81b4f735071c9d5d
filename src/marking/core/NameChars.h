// Characters that the cleaning of an author list removes from the names.
#pragma once

#include <QChar>

namespace bw {

// True for a character that does not belong in a person's name, judged by its
// windows-1251 code: control codes, digits and most punctuation, and the signs of the
// upper half (quotes, dashes, the no-break space, "№"...) except its Cyrillic letters.
// Kept: blanks, the apostrophe, "(", ")", "-", ".", "?", Latin and Cyrillic letters and
// the grave accent. A character that windows-1251 cannot write is kept too.
bool DroppedFromName(QChar c);

}  // namespace bw
