/*
 * Checks which characters DroppedFromName removes from a name. A table of characters, each with
 * its expected answer, is fed through the function, covering the ASCII range, the upper half of
 * windows-1251 and characters outside that code page.
 */
#include "marking/core/NameChars.h"

#include <gtest/gtest.h>

TEST(NameChars, DropSetFollowsTheWindows1251Codes)
{
    // In ASCII, digits and most signs are dropped, while letters, blank, apostrophe, parentheses,
    // hyphen, dot, question mark and backquote stay.
    struct Case { char16_t ch; bool dropped; } cases[] = {
        {u'\t', true}, {0x19, true}, {0x1A, false}, {u' ', false},
        {u'!', true}, {u'&', true}, {u'\'', false}, {u'(', false}, {u')', false},
        {u'*', true}, {u',', true}, {u'-', false}, {u'.', false}, {u'/', true},
        {u'0', true}, {u'9', true}, {u':', true}, {u'>', true}, {u'?', false}, {u'@', true},
        {u'A', false}, {u'Z', false}, {u'[', true}, {u'_', true}, {u'`', false},
        {u'a', false}, {u'z', false}, {u'{', true}, {u'~', true}, {0x7F, true},
        // Upper half: its letters stay, its signs go.
        {u'Ђ', false}, {u'‚', true}, {u'ѓ', false}, {u'€', true}, {u'Љ', false}, {u'Џ', false},
        {u'ђ', false}, {u'—', true}, {u'љ', false}, {u'џ', false}, {0x00A0, true}, {u'Ў', false},
        {u'Ј', false}, {u'Ґ', false}, {u'Ё', false}, {u'Є', false}, {u'«', true}, {u'Ї', false},
        {u'°', true}, {u'І', false}, {u'і', false}, {u'ґ', false}, {u'ё', false}, {u'№', true},
        {u'є', false}, {u'»', true}, {u'ј', false}, {u'Ѕ', false}, {u'ѕ', false}, {u'ї', false},
        {u'А', false}, {u'я', false},
        // Characters that windows-1251 cannot write go as what they stand for would:
        // raised, lowered, circled and full-width digits and signs go, letters stay.
        {u'¹', true}, {u'²', true}, {u'³', true}, {u'⁴', true}, {u'⁹', true}, {u'⁰', true},
        {u'₀', true}, {u'₂', true}, {u'⁺', true}, {u'⁼', true}, {u'①', true}, {u'½', true},
        {u'１', true}, {u'，', true},
        {u'⁽', false}, {u'₋', false}, {u'ª', false}, {u'ⁿ', false}, {u'ﬁ', false}, {u'Ａ', false},
        {u'Ω', false}, {u'ễ', false}, {u'Đ', false}, {u'é', false}, {u'ü', false}, {u'ł', false},
        {0x0301, false}, {u'⁄', false},
    };
    // On failure the character is printed as U+ with its hex code, since many cases do not print
    // legibly.
    for (const Case& c : cases)
        EXPECT_EQ(bw::DroppedFromName(QChar(c.ch)), c.dropped) << "U+" << std::hex << int(c.ch);
}
