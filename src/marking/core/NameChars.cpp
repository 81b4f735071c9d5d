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

}  // namespace

bool DroppedFromName(QChar c)
{
    const int code = cp::toCp1251(c.unicode());
    if (code < 0)
        return false;
    if (code <= 25)
        return true;
    if (code >= 33 && code <= 38)
        return true;
    if (code >= 42 && code <= 44)
        return true;
    if (code >= 47 && code <= 62)
        return true;
    if (code == 64)
        return true;
    if (code >= 91 && code <= 95)
        return true;
    if (code >= 123 && code <= 127)
        return true;
    if (code >= 128 && code <= 191)
        return !isUpperHalfLetter(code);
    return false;
}

}  // namespace bw
