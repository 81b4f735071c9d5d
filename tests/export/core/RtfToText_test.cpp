/*
 * Checks RtfToText, which turns an RTF value into text bytes in one of four modes and returns a
 * result code. The modes are UTF-8 for rmPreview and rmTest, UTF-16LE for rmUnicode, and single
 * bytes plus numeric references for rmAnsi; the markup level runs from 0 to 3. Each Case row holds
 * the input, markup level, mode, expected bytes and expected code. cases() builds the rows, and
 * the parameterized suite converts each one once and compares the bytes in hex. The helpers rich,
 * withFont, raw and u16 build inputs and expectations; separate tests call RtfConvertValue, the
 * byte stream and the charset, symbol and double-byte Cyrillic tables directly.
 */
#include "export/core/RtfToText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace bw;

namespace {

QByteArray B(const char* s)
{
    // QByteArray(const char*) stops at the first NUL, so inputs with NUL bytes go through raw
    // instead.
    return QByteArray(s);
}

// Bytes with embedded NULs, from a literal.
template <std::size_t N>
QByteArray raw(const char (&s)[N])
{
    // N − 1 drops the literal's terminating NUL and keeps every NUL inside it, e.g. "a\0b" gives
    // three bytes.
    return QByteArray(s, N - 1);
}

// UTF-16LE bytes of a literal.
QByteArray u16(const char16_t* s)
{
    QByteArray out;
    // The loop stops at the terminating 0, which is never written. A character beyond the BMP is
    // written as the two units the literal holds.
    for (; *s; ++s) {
        // Low byte first, then high byte, which gives UTF-16LE.
        out.append(static_cast<char>(*s & 0xFF));
        out.append(static_cast<char>(*s >> 8));
    }
    return out;
}

// Charset 204 maps to code page 1251 in the table test, so \'xx under \f0 decodes by that code
// page.
const char* const kCyrillicFont = R"({\f0\fnil\fcharset204 Times New Roman;})";

// A value as the rich-edit control stores it: header, one paragraph, CR LF after \par.
QByteArray rich(const char* body, const char* fonts = kCyrillicFont)
{
    // Every expected output from rich ends in a single CR LF: \par writes it, and the CR LF bytes
    // in the header and after \par add nothing, as the HeaderTextNotWritten row shows.
    return B(R"({\rtf1\ansi\ansicpg1251\deff0\deflang1049{\fonttbl)") + fonts + "}\r\n"
           + R"({\*\generator Riched20 10.0.19041;}\viewkind4\uc1\pard\sa200\sl276\slmult1)"
           + R"(\f0\fs22\lang1049 )" + body + "\\par\r\n}\r\n";
}

// \f1 has charset 2, which maps to 42, and its bytes follow the SymbolToUnicode rows, e.g. 0x61
// becomes U+03B1.
const char* const kSymbolFonts = R"({\f0\fnil\fcharset204 Times;}{\f1\fnil\fcharset2 Symbol;})";

QByteArray withFont(int charset, const char* body)
{
    // The charset is written in decimal, and the font is named X so that no symbol-font table
    // applies.
    const QByteArray fonts = "{\\f0\\fnil\\fcharset" + QByteArray::number(charset) + " X;}";
    return rich(body, fonts.constData());
}

struct Case
{
    // Becomes the test's name through the generator passed to INSTANTIATE_TEST_SUITE_P, so each
    // name must be unique and made of letters and digits only.
    std::string name;
    QByteArray rtf;
    // 0 writes no tags, 1 only <i>, 2 only <sup> and <sub>, 3 both, as the Markup0 to Markup3 rows
    // show.
    int markup;
    int mode;
    QByteArray expected;
    // Defaults to rtfDone, so only rows that end early name a code.
    int result = rtfDone;
};

// GoogleTest prints parameters through PrintTo, so a failure shows the row's name instead of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<Case> cases()
{
    // After an italic "a", 10000 nested groups exhaust the group records. Conversion stops with
    // rtfNoGroupRecord before "b" and still closes the open <i>.
    const QByteArray deep = B(R"({\rtf1\pard\i a)") + QByteArray(10000, '{') + "b";
    return {
        // Escaping and the paragraph's CR LF.
        {"EscapesUtf8", rich("A<B & C"), 0, rmPreview, "A&lt;B &amp; C\r\n"},
        {"EscapesAnsi", rich("A<B & C"), 0, rmAnsi, "A&lt;B &amp; C\r\n"},
        {"EscapesUtf16", rich("A<B & C"), 0, rmUnicode, u16(u"A&lt;B &amp; C\r\n")},
        {"QuotesStayAsTheyAre", rich(R"("x" 'y')"), 0, rmTest, "\"x\" 'y'\r\n"},
        // A Cyrillic letter from its font's code page, in each encoding.
        {"HexCyrillicUtf8", rich(R"(\'c0)"), 0, rmPreview, "\xD0\x90\r\n"},
        {"HexCyrillicTest", rich(R"(\'c0)"), 0, rmTest, "\xD0\x90\r\n"},
        {"HexCyrillicUtf16", rich(R"(\'c0)"), 0, rmUnicode, raw("\x10\x04\r\0\n\0")},
        {"HexCyrillicAnsi", rich(R"(\'c0)"), 0, rmAnsi, "\xC0\r\n"},
        {"RawHighByteIsText", rich("\xcf\xf0\xe8"), 0, rmPreview, "\xD0\x9F\xD1\x80\xD0\xB8\r\n"},
        {"AnsiReferencesOutsideCyrillic", rich(R"(\'ab\'b9\'97\'a8)"), 0, rmAnsi,
         "&#171;&#8470;&#8212;\xA8\r\n"},
        // \uN
        {"UnicodeNumeroUtf8", rich(R"(\u8470?x)"), 0, rmPreview, "\xE2\x84\x96x\r\n"},
        {"UnicodeNumeroAnsi", rich(R"(\u8470?x)"), 0, rmAnsi, "&#8470;x\r\n"},
        {"UnicodeNumeroUtf16", rich(R"(\u8470?x)"), 0, rmUnicode, u16(u"\u2116x\r\n")},
        {"UnicodeNegative", rich(R"(\u-3913?)"), 0, rmPreview, "\xEF\x82\xB7\r\n"},
        {"UnicodeOnlyQuestionMarkSkipped", rich(R"(\u1090!)"), 0, rmPreview, "\xD1\x82!\r\n"},
        {"UnicodePrivateDash", rich(R"(\u57389?)"), 0, rmPreview, "-\r\n"},
        {"UnicodeReplacementDropped", rich(R"(a\u65533?b)"), 0, rmPreview, "ab\r\n"},
        {"UnicodeU0080Ansi", rich(R"(\u128?)"), 0, rmAnsi, "&#128;\r\n"},
        {"UnicodeCyrillicAnsi", rich(R"(\u1025?\u1105?\u1037?)"), 0, rmAnsi, "\xA8\xB8?\r\n"},
        // Header, hidden text and the end of the input.
        {"HeaderTextNotWritten", B(R"({\rtf1{\fonttbl{\f0 Arial;}})" "\r\n" R"({\*\generator X;})"
                                    "\r\n" R"(abc\pard d})"),
         0, rmPreview, "d"},
        {"HiddenUntilPard", B(R"({\rtf1\pard{\v hidden}visible\pard shown})"), 0, rmPreview, "shown"},
        {"HiddenUntilV0", B(R"({\rtf1\pard a{\v b}c\v0 d})"), 0, rmPreview, "ad"},
        {"BackslashCrLf", B("{\\rtf1\\pard a\\\r\nb}"), 0, rmPreview, "a\r\nb"},
        {"ControlSymbols", rich(R"(\{\}\\\tab\emdash\endash\~\emspace\enspace\-\*)"), 0, rmPreview,
         "{}\\\t--   \r\n"},
        {"UnterminatedControlWord", B(R"({\rtf1\pard ab\plai)"), 0, rmPreview, "ab", rtfGroupsOpen},
        {"EndAfterBackslash", B("{\\rtf1\\pard ab}\\"), 0, rmPreview, "ab"},
        {"EndAfterMinus", B(R"({\rtf1\pard ab}\u-)"), 0, rmPreview, "ab"},
        {"HexAcrossLineBreak", B("{\\rtf1\\pard \\'c\r\n0}"), 0, rmPreview, "\r\n\xD0\x90"},
        // Result codes.
        {"UnmatchedClose", B(R"({\rtf1\pard a}}b)"), 0, rmPreview, "a", rtfUnmatchedClose},
        {"TextOutsideGroupsDropped", B(R"(x{\rtf1\pard a})" "\r\nb"), 0, rmPreview, "a"},
        {"GroupsLeftOpen", B(R"({\rtf1\pard a)"), 0, rmPreview, "a", rtfGroupsOpen},
        {"BadHexDigit", B(R"({\rtf1\pard a\'4gb})"), 0, rmPreview, "a", rtfBadHexDigit},
        {"TooDeep", deep, 1, rmPreview, "<i>a</i>", rtfNoGroupRecord},
        // Markup levels.
        {"Markup0", rich(R"(\i a\super 2\nosupersub b\i0 )"), 0, rmPreview, "a2b\r\n"},
        {"Markup1", rich(R"(\i a\super 2\nosupersub b\i0 )"), 1, rmPreview, "<i>a2b</i>\r\n"},
        {"Markup2", rich(R"(\i a\super 2\nosupersub b\i0 )"), 2, rmPreview, "a<sup>2</sup>b\r\n"},
        {"Markup3", rich(R"(\i a\super 2\nosupersub b\i0 )"), 3, rmPreview,
         "<i>a</i><sup><i>2</i></sup><i>b</i>\r\n"},
        {"Markup3Utf16", rich(R"(\i a\sub 2\nosupersub\i0 )"), 3, rmUnicode,
         u16(u"<i>a</i><sub><i>2</i></sub><i></i>\r\n")},
        {"UpDown", rich(R"(x\up6 2\up0 y\dn4 3\dn0 z\down2 4\down0 )"), 2, rmPreview,
         "x<sup>2</sup>y<sub>3</sub>z<sub>4</sub>\r\n"},
        {"UpWithoutParameter", rich(R"(\up 2)"), 2, rmPreview, "2\r\n"},
        {"ItalicWithParameterCloses", rich(R"(\i a\i1 b\i c\plain d)"), 1, rmPreview,
         "<i>a</i>b<i>c</i>d\r\n"},
        {"ItalicMidValueParagraph", rich(R"(\i p1\par)" "\r\n" R"(\i0 p2)"), 1, rmPreview,
         "<i>p1\r\n</i>p2\r\n"},
        // Fonts and code pages.
        {"SymbolUtf8", rich(R"(\f1 a\'b7`\f0 a)", kSymbolFonts), 0, rmPreview,
         "\xCE\xB1\xE2\x80\xA2" "a\r\n"},
        {"SymbolUtf16", rich(R"(\f1 a\f0 a)", kSymbolFonts), 0, rmUnicode, u16(u"\u03B1a\r\n")},
        {"SymbolAnsi", rich(R"(\f1 a\'b7&\f0 a)", kSymbolFonts), 0, rmAnsi,
         "<font face=\"Symbol\">a</font><font face=\"Symbol\">&#183;</font>&amp;a\r\n"},
        {"SymbolLastInParagraphAnsi", rich(R"(\f1 a)", kSymbolFonts), 1, rmAnsi,
         "<font face=\"Symbol\">a</font>\r\n"},
        {"ShiftJis", withFont(128, R"(\'84\'40\'87\'82\'84\'20\'84\'91\'f0\'6da\'85\'41)"), 0,
         rmPreview, "\xD0\x90\xE2\x84\x96 \xD1\x8F-a\xC2\x85\r\n"},
        {"Gb2312", withFont(134, R"(\'a7\'a1\'a7\'d7\'a1\'ed\'a7\'c2)"), 0, rmPreview,
         "\xD0\x90\xD1\x91\xE2\x84\x96 \r\n"},
        {"Hangul", withFont(129, R"(\'ac\'a7\'b0\'41\'ac\'f1)"), 0, rmPreview,
         "\xD0\x81\xC2\xB0\xD1\x8F\r\n"},
        {"LeadByteWaitsAcrossEscape", withFont(128, R"(\'84&\'40)"), 0, rmPreview,
         "&amp;\xD0\x90\r\n"},
        {"Charset0Is1252", withFont(0, R"(\'c8\'81)"), 0, rmPreview, "\xC3\x88\r\n"},
        {"Charset1IsSystemAnsi", withFont(1, R"(\'c0)"), 0, rmPreview, "\xD0\x90\r\n"},
        {"Charset77IsSystemMac", withFont(77, R"(\'80\'df)"), 0, rmPreview, "\xD0\x90\xD1\x8F\r\n"},
        {"Charset255IsSystemOem", withFont(255, R"(\'80\'e0)"), 0, rmPreview, "\xD0\x90\xD1\x80\r\n"},
        {"Charset238", withFont(238, R"(\'c8)"), 0, rmPreview, "\xC4\x8C\r\n"},
        {"Charset163", withFont(163, R"(a\'e0)"), 0, rmPreview, "a\xC3\xA0\r\n"},
        {"Charset177", withFont(177, R"(a\'e0)"), 0, rmPreview, "a\xD7\x90\r\n"},
        {"Charset136ByteByByte", withFont(136, R"(a\'a4\'40)"), 0, rmPreview, "a@\r\n"},
        {"UnknownCharsetTakesAnsicpg", withFont(99, R"(\'c0)"), 0, rmPreview, "\xD0\x90\r\n"},
        {"UnknownCodePageGivesNothing", B(R"({\rtf1\ansi\ansicpg99999\pard\f5 a\'c0\u66?})"), 0,
         rmPreview, "B"},
        {"LastCharsetWins", B(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f1\fnil\fcharset0 X;}})"
                              R"(\pard\f1\'c0\f0\'c0})"),
         0, rmPreview, "\xC3\x80\xD0\x90"},
        {"FontOutsideTable", B(R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset204 A;})"
                               R"({\f150\fcharset0 B;}}\pard\f0\'c0\f120\'c0\f-1\'c0})"),
         0, rmPreview, "\xD0\x90\xC3\x80\xC3\x80"},
        {"FontAboveCurrentFont", B(R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset204 A;}})"
                                   R"(\pard\f0\'c0\f1\'c0})"),
         0, rmPreview, "\xD0\x90\xC3\x80"},
        {"NewGroupInheritsNoFont", withFont(0, R"({\'c8}\'c8)"), 0, rmPreview,
         "\xD0\x98\xC3\x88\r\n"},
        // Mended: characters outside the BMP and lone surrogates.
        {"SurrogatePairUtf8", rich(R"(\u-10179?\u-8704?)"), 0, rmPreview, "\xF0\x9F\x98\x80\r\n"},
        {"SurrogatePairAnsi", rich(R"(\u55357?\u56832?)"), 0, rmAnsi, "&#128512;\r\n"},
        {"SurrogatePairUtf16", rich(R"(\u-10179?\u-8704?)"), 0, rmUnicode,
         raw("\x3D\xD8\x00\xDE\r\0\n\0")},
        {"LoneSurrogates", rich(R"(\u-10179?x\u-8704?y\u-10179?)"), 0, rmPreview, "xy\r\n"},
        // Mended: \uN escaped; characters XML cannot carry dropped.
        {"UnicodeEscaped", rich(R"(\u60?\u38?\u62?)"), 0, rmAnsi, "&lt;&amp;&gt;\r\n"},
        {"ControlCharactersDropped", rich("\\u1?\\u27?\\u65534?\\u65535?\\u9?\\'01\\'1f\x0b"), 0,
         rmPreview, "\t\r\n"},
        {"NulByteDropped", raw("{\\rtf1\\pard a\0b}"), 0, rmUnicode, u16(u"ab")},
        {"DoubleByteControlDropped", withFont(128, R"(\'05x)"), 0, rmPreview, "x\r\n"},
        // Mended: markup always balanced.
        {"GroupEndClosesTags", B(R"({\rtf1\pard{\i a}b})"), 1, rmPreview, "<i>a</i>b"},
        {"GroupEndClosesSup", rich(R"(\i a{\super 2}b\i0 )"), 3, rmPreview,
         "<i>a<sup>2</sup>b</i>\r\n"},
        {"ItalicToLastParagraph", rich(R"(\i Title)"), 1, rmAnsi, "<i>Title</i>\r\n"},
        {"ItalicToLastParagraphUtf16", rich(R"(\i T\super 2)"), 3, rmUnicode,
         u16(u"<i>T</i><sup><i>2</i></sup>\r\n")},
        {"TagsAfterLastBreakDropped", rich(R"(\i a\par)" "\r\n" R"(\i0\super\i )"), 3,
         rmPreview, "<i>a</i>\r\n\r\n"},
        {"OpenAfterLastBreak", rich(R"(a\par)" "\r\n" R"(\i )"), 1, rmPreview, "a\r\n\r\n"},
        {"NestedI0LeavesOuterOpen", B(R"({\rtf1\pard\i a{\i0 b}c})"), 1, rmPreview, "<i>abc</i>"},
        {"SecondItalicNotReopened", rich(R"(\i a\i b\i0 c)"), 1, rmPreview, "<i>ab</i>c\r\n"},
        {"ClosedOnBadHex", B(R"({\rtf1\pard\i a\'zz})"), 1, rmPreview, "<i>a</i>", rtfBadHexDigit},
        {"ClosedOnOpenGroups", B(R"({\rtf1\pard\super a)"), 2, rmPreview, "<sup>a</sup>",
         rtfGroupsOpen},
        {"HiddenItalicCloses", rich(R"(\i a\v b\i0 c\v0 d)"), 1, rmPreview, "<i>a</i>d\r\n"},
        {"HiddenDoesNotOpen", B(R"({\rtf1\pard{\v\i hidden}visible})"), 3, rmPreview, ""},
        {"HiddenGroupEndCloses", B(R"({\rtf1\pard\i a\v})"), 1, rmPreview, "<i>a</i>"},
        {"HeaderFormattingInert", B(R"({\rtf1\i{\fonttbl{\i\f0 A;}}\pard a\i0 b})"), 1, rmPreview,
         "ab"},
        // Mended: long control words and parameters cut safely.
        {"LongControlWord", rich("\\uabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghij?x"),
         0, rmPreview, "x\r\n"},
        {"LongParameterLeadingZeros", rich(R"(\u000000000000000000000000000000000000065?)"), 0,
         rmPreview, "A\r\n"},
        {"HugeParameterSaturates", rich(R"(\u99999999999999999999999999999999999999?x\up99999999999 2)"),
         2, rmPreview, "x<sup>2</sup>\r\n"},
        {"HugeNegativeParameter", rich(R"(\u-99999999999999?x)"), 0, rmPreview, "x\r\n"},
    };
}

// Holds no state: TEST_P gets each Case through GetParam.
class RtfToTextCase : public testing::TestWithParam<Case>
{
};

TEST_P(RtfToTextCase, ConvertsToExpectedBytes)
{
    const Case& c = GetParam();
    // The buffer starts empty, so expected holds the whole output.
    QByteArray out;
    const int result = RtfToText(c.rtf, out, c.markup, c.mode);
    // Hex with spaces shows the position of any differing byte, NUL and CR included. The raw
    // output follows for a readable view.
    EXPECT_EQ(out.toHex(' '), c.expected.toHex(' ')) << out.constData();
    EXPECT_EQ(result, c.result);
}

// Uses the row's name for the generated test name in place of its index.
INSTANTIATE_TEST_SUITE_P(RtfToText, RtfToTextCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(RtfToText, AppendsAndStartsEveryCallAfresh)
{
    // The buffer starts non-empty to show that conversion appends rather than replaces.
    QByteArray out = "<x>";
    // Leaves a pending Shift-JIS lead byte, hidden text and an open group behind.
    const RtfValueResult first =
        RtfConvertValue({withFont(128, R"(\'84\v)").chopped(5), rmAnsi, 3}, out);
    EXPECT_EQ(first.code, rtfGroupsOpen);
    EXPECT_EQ(first.appended, 0);
    EXPECT_EQ(out, "<x>");
    // A lone \'40 comes out as "@" in text that is not hidden, so no lead byte, hidden flag or
    // open group survives from the first call. "@\r\n" is the 3 appended bytes.
    const RtfValueResult second = RtfConvertValue({withFont(128, R"(\'40)"), rmTest, 0}, out);
    EXPECT_EQ(second.code, rtfDone);
    EXPECT_EQ(second.appended, 3);
    EXPECT_EQ(out, "<x>@\r\n");
}

TEST(RtfToText, ReadAndUnreadByte)
{
    const QByteArray bytes("\xFF" "a", 2);
    // The stream starts at position 0.
    RtfStream s{bytes};
    // Unreading at position 0 leaves the position at 0.
    RtfUnreadByte(s);
    EXPECT_EQ(s.pos, 0);
    // Bytes come back as 0–255, so 0xFF is not mistaken for the end value -1.
    EXPECT_EQ(RtfReadByte(s), 0xFF);
    EXPECT_EQ(RtfReadByte(s), 'a');
    EXPECT_EQ(RtfReadByte(s), -1);
    // Reading past the end does not move the position beyond the size.
    EXPECT_EQ(s.pos, 2);
    RtfUnreadByte(s);
    // One unread steps back to the last byte, which reads again.
    EXPECT_EQ(RtfReadByte(s), 'a');
}

TEST(RtfToText, CharsetToCodePageTable)
{
    // The second argument is returned for charsets the table does not list, so 3 and -1 give 777.
    // 128, 129 and 134 come back unchanged. The case names call the results for 1, 77 and 255 the
    // system ANSI, Mac and OEM code pages. 136 maps to 950, yet the Charset136ByteByByte row shows
    // its bytes passing one at a time.
    const int table[][2] = {{0, 1252},   {1, 0},      {2, 42},     {77, 2},     {128, 128},
                            {129, 129},  {134, 134},  {136, 950},  {161, 1253}, {162, 1254},
                            {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251},
                            {222, 874},  {238, 1250}, {255, 1},    {3, 777},    {-1, 777}};
    for (const auto& row : table)
        EXPECT_EQ(CharsetToCodePage(row[0], 777), row[1]) << row[0];
}

TEST(RtfToText, SymbolToUnicodeRows)
{
    // 0x60 gives 0, meaning no counterpart. Rows such as 0x21, 0xB0 and 0xF0 map to themselves.
    const int table[][2] = {
        {0x21, 0x21},     {0x22, 0x2200}, {0x23, 0x23},   {0x24, 0x2203}, {0x27, 0x220B},
        {0x2A, 0x2217},   {0x2D, 0x2212}, {0x30, 0x30},   {0x40, 0x2245}, {0x41, 0x0391},
        {0x43, 0x03A7},   {0x4A, 0x03D1}, {0x56, 0x03C2}, {0x5A, 0x0396}, {0x5C, 0x2234},
        {0x5E, 0x22A5},   {0x60, 0},      {0x61, 0x03B1}, {0x6A, 0x03D5}, {0x76, 0x03D6},
        {0x7A, 0x03B6},   {0x7B, 0x7B},   {0xA0, 0x20AC}, {0xAF, 0x2193}, {0xB0, 0xB0},
        {0xB1, 0xB1},     {0xB2, 0x2033}, {0xBF, 0x21B5}, {0xC0, 0x2135}, {0xCF, 0x2209},
        {0xD0, 0x2220},   {0xDF, 0x21D3}, {0xE0, 0x25CA}, {0xEF, 0x23AA}, {0xF0, 0xF0},
        {0xF1, 0x232A},   {0xFE, 0x23AD}, {0xFF, 0xFF},
    };
    for (const auto& row : table)
        EXPECT_EQ(SymbolToUnicode(static_cast<unsigned char>(row[0])), row[1]) << row[0];
}

TEST(RtfToText, DoubleByteCyrillicAlphabets)
{
    // Both alphabets have 33 letters, which the loop indexes; the assertion below guards that
    // length.
    const std::u16string upper = u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    const std::u16string lower = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    ASSERT_EQ(upper.size(), 33u);
    for (int i = 0; i < 33; ++i) {
        // Shift-JIS lower case starts at 0x70 and skips 0x7F: i = 14 gives 0x7E, i = 15 gives 0x80
        // and i = 32 gives 0x91.
        const auto sjisLower = static_cast<unsigned char>(0x70 + i + (i >= 15 ? 1 : 0));
        EXPECT_EQ(ShiftJisCyrillic(0x84, static_cast<unsigned char>(0x40 + i)), upper[i]) << i;
        EXPECT_EQ(ShiftJisCyrillic(0x84, sjisLower), lower[i]) << i;
        // GB2312 and Hangul share their layout: capitals from 0xA1 + i and small letters from 0xD1
        // + i under their own lead byte.
        EXPECT_EQ(Gb2312Cyrillic(0xA7, static_cast<unsigned char>(0xA1 + i)), upper[i]) << i;
        EXPECT_EQ(Gb2312Cyrillic(0xA7, static_cast<unsigned char>(0xD1 + i)), lower[i]) << i;
        EXPECT_EQ(HangulCyrillic(0xAC, static_cast<unsigned char>(0xA1 + i)), upper[i]) << i;
        EXPECT_EQ(HangulCyrillic(0xAC, static_cast<unsigned char>(0xD1 + i)), lower[i]) << i;
    }
    // Listed lead, unlisted second byte: a blank; unlisted lead: the lead itself.
    EXPECT_EQ(ShiftJisCyrillic(0x84, 0x7F), u' ');
    EXPECT_EQ(ShiftJisCyrillic(0x87, 0x83), u' ');
    EXPECT_EQ(Gb2312Cyrillic(0xA7, 0xC2), u' ');
    EXPECT_EQ(Gb2312Cyrillic(0xA1, 0xEE), u' ');
    EXPECT_EQ(HangulCyrillic(0xAC, 0xD0), u' ');
    EXPECT_EQ(HangulCyrillic(0xA1, 0xED), 0xA1);  // no numero sign here
    EXPECT_EQ(ShiftJisCyrillic(0x90, 0x40), 0x90);
    EXPECT_EQ(Gb2312Cyrillic(0xB0, 0xA1), 0xB0);
}

}  // namespace

// Every symbol font by its own table, shared with the rich-text view: Wingdings' glyphs as the
// characters they are in every encoding (only Symbol's keep their font tag in the ANSI one),
// a symbol font nothing here knows as neutral signs. A font's name is its own group's text,
// whatever its panose or alternative name, and a style naming the font later renames nothing.
TEST(RtfToText, SymbolFontsByTheirOwnTables)
{
    // The font group also holds a panose group and an alternative name. The font is still named by
    // its own group text, so \f1 uses the Wingdings table and not Symbol's.
    const char* const wingdings = R"({\f0\fnil\fcharset204 Times;}{\f1\fnil\fcharset2\fprq2{\*\panose 05000000000000000000})"
                                  R"(Wingdings{\*\falt Symbol};})";
    struct Row
    {
        const char* name;
        QByteArray rtf;
        int mode;
        QByteArray expected;
    };
    // The "no counterpart" row has a Wingdings byte that maps to nothing, and it still yields the
    // neutral sign. Under an unknown symbol font every character, the letter A included, becomes
    // that same sign while the blank between them stays. In the last row the stylesheet entry
    // names \f1 "Symbol", yet \'a7 still follows the Wingdings table.
    const Row rows[] = {
        {"Wingdings", rich(R"(\f1 \'a7\'d8\'30\tab\f0 a)", wingdings), rmPreview,
         "\xE2\x96\xAA\xE2\x9E\xA2\xF0\x9F\x93\x81\ta\r\n"},
        {"Wingdings, UTF-16", rich(R"(\f1 \'a7\f0 a)", wingdings), rmUnicode, u16(u"\u25AAa\r\n")},
        {"Wingdings, ANSI", rich(R"(\f1 \'a7\'fc\f0 a)", wingdings), rmAnsi, "&#9642;&#10004;a\r\n"},
        {"Wingdings 2", rich(R"(\f1 \'50)", R"({\f0\fnil\fcharset204 Times;}{\f1\fnil\fcharset2 Wingdings 2;})"),
         rmPreview, "\xE2\x9C\x93\r\n"},
        {"no counterpart", rich(R"(\f1 \'ff)", wingdings), rmPreview, "\xEF\xBF\xBD\r\n"},
        {"unknown symbol font", rich(R"(\f1 A \'b7)", R"({\f0\fnil\fcharset204 Times;}{\f1\fnil\fcharset2 MT Extra;})"),
         rmPreview, "\xEF\xBF\xBD \xEF\xBF\xBD\r\n"},
        {"Symbol", rich(R"(\f1 a\'b7)", kSymbolFonts), rmPreview, "\xCE\xB1\xE2\x80\xA2\r\n"},
        {"a style's name", B(R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fnil\fcharset204 Times;})"
                             R"({\f1\fnil\fcharset2 Wingdings;}}{\stylesheet{\s0\f1 Symbol;}})"
                             R"(\viewkind4\uc1\pard\f1 \'a7\par)" "\r\n}\r\n"),
         rmPreview, "\xE2\x96\xAA\r\n"},
    };
    for (const Row& row : rows) {
        QByteArray out;
        // Each row runs at markup level 0 and must finish with rtfDone.
        EXPECT_EQ(RtfToText(row.rtf, out, 0, row.mode), rtfDone) << row.name;
        EXPECT_EQ(out, row.expected) << row.name;
    }
}
