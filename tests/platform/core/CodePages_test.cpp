/*
 * Checks the single-byte code page conversions. The built-in cp1251 mapping must turn every byte
 * into a character and back, and known letters must land on their bytes. Characters outside the
 * page give -1, or '?' in byte strings. singleByteTable builds a table per code page number,
 * returns the same pointer on a repeated call, and returns none for 932.
 */
#include "platform/core/CodePages.h"

#include <gtest/gtest.h>

using namespace bw::cp;

TEST(CodePages, Cp1251RoundTripsEveryByte)
{
    // The round trip over all 256 bytes requires toCp1251 to invert fromCp1251 everywhere, control
    // and punctuation bytes included.
    for (int b = 0; b < 256; ++b) {
        const char16_t c = fromCp1251(static_cast<unsigned char>(b));
        EXPECT_EQ(toCp1251(c), b) << "byte " << b;
    }
}

TEST(CodePages, Cp1251KnownLetters)
{
    struct Case { unsigned char byte; char16_t ch; } cases[] = {
        {0xC0, u'А'}, {0xFF, u'я'}, {0xA8, u'Ё'}, {0xB8, u'ё'},
        {0xB9, u'№'}, {0x96, u'–'}, {0x97, u'—'}, {0xAB, u'«'}, {0xBB, u'»'}, {0x88, u'€'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromCp1251(c.byte), c.ch) << int(c.byte);
    EXPECT_EQ(toCp1251(u'Ω'), -1);
    // Where toCp1251 reports -1, toCp1251Bytes writes '?' and keeps the rest, so "Ωx" becomes
    // "?x".
    EXPECT_EQ(toCp1251Bytes(QStringLiteral("Ωx")), QByteArray("?x"));
    EXPECT_FALSE(fitsCp1251(QStringLiteral("αβ")));
    EXPECT_TRUE(fitsCp1251(QStringLiteral("Привет, мир №5")));
}

TEST(CodePages, IconvTablesAreBuiltAndCached)
{
    const auto* t1252 = singleByteTable(1252);
    ASSERT_NE(t1252, nullptr);
    EXPECT_EQ((*t1252)[0xC8], u'È');
    EXPECT_EQ((*t1252)[0x80], u'€');
    EXPECT_EQ((*t1252)[0x81], kNoChar);  // undefined in windows-1252
    // A second call must return the cached table, not build a new one.
    EXPECT_EQ(singleByteTable(1252), t1252);
    const auto* t866 = singleByteTable(866);
    ASSERT_NE(t866, nullptr);
    EXPECT_EQ((*t866)[0x80], u'А');
    const auto* mac = singleByteTable(10007);
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ((*mac)[0x80], u'А');
    EXPECT_EQ(singleByteTable(932), nullptr);
    EXPECT_EQ((*singleByteTable(1251))[0xC0], u'А');
}
