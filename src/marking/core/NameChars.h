// Characters that the cleaning of an author list removes from the names.
#pragma once

#include <QChar>

namespace bw {

// True for a character that does not belong in a person's name, judged by its
// windows-1251 code: control codes, digits and most punctuation, and the signs of the
// upper half (quotes, dashes, the no-break space, "№"...) except its Cyrillic letters.
// Kept: blanks, the apostrophe, "(", ")", "-", ".", "?", Latin and Cyrillic letters and
// the grave accent. A character that windows-1251 cannot write is judged by its
// compatibility form (superscript and subscript digits as digits, "½" as "1⁄2"): it goes
// when all of that form that windows-1251 can write goes, and stays otherwise (letters
// with diacritics, Greek letters, anything without such a form).
bool DroppedFromName(QChar c);

}  // namespace bw
