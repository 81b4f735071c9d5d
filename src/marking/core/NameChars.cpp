#include "marking/core/NameChars.h"

#include "platform/core/CodePages.h"

namespace bw {

namespace {

// The letters among the codes 128 to 191 (Serbian, Macedonian, Ukrainian and
// Belarusian letters, "Ё" and "ё").
bool isUpperHalfLetter(int code)
{
    switch (code) {
    case 128: case 129: case 131: case 138:
    case 140: case 141: case 142: case 143: case 144:
    case 154: case 156: case 157: case 158: case 159:
    case 161: case 162: case 163: case 165: case 168: case 170: case 175:
    case 178: case 179: case 180: case 184: case 186:
    case 188: case 189: case 190: case 191:
        return true;
    default:
        return false;
    }
}

// The drop set proper, over the characters windows-1251 can write; -1 for the others.
int droppedByCode(char16_t u)
{
    const int code = cp::toCp1251(u);
    if (code < 0)
        return -1;
    if (code <= 25)
        return 1;
    if (code >= 33 && code <= 38)
        return 1;
    if (code >= 42 && code <= 44)
        return 1;
    if (code >= 47 && code <= 62)
        return 1;
    if (code == 64)
        return 1;
    if (code >= 91 && code <= 95)
        return 1;
    if (code >= 123 && code <= 127)
        return 1;
    if (code >= 128 && code <= 191)
        return isUpperHalfLetter(code) ? 0 : 1;
    return 0;
}

}  // namespace

bool DroppedFromName(QChar c)
{
    const int direct = droppedByCode(c.unicode());
    if (direct >= 0)
        return direct != 0;
    // A character windows-1251 cannot write is judged as what it stands for: a raised,
    // lowered, circled or full-width "1" as "1", "½" as "1⁄2". It goes when what it stands
    // for holds something the code page can write and all of that goes; a letter with a
    // diacritic ("é" is "e" and an accent) stays, as does anything without such a form.
    const QString compat = QString(c).normalized(QString::NormalizationForm_KD);
    bool judged = false;
    for (const QChar part : compat) {
        const int verdict = droppedByCode(part.unicode());
        if (verdict == 0)
            return false;
        if (verdict > 0)
            judged = true;
    }
    return judged;
}

}  // namespace bw
