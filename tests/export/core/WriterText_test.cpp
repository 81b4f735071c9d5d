/*
 * Checks the text helpers that export relies on: encoding a string for each run mode, measuring
 * converted values, XML escaping, trimming, reading the plain text of a stored RTF value, and
 * building file-name stems for journals and books. Two local helpers build inputs: raw keeps
 * embedded zero bytes, and rich wraps a body in a fixed RTF header and a closing paragraph, the
 * form stored values take.
 */
#include "export/core/RtfToText.h"
#include "export/core/WriterText.h"

#include <gtest/gtest.h>

using namespace bw;

namespace {

// Taking the array by reference keeps its length, so N - 1 drops only the terminating zero and
// keeps the zeros inside the literal, where a constructor taking a plain char pointer would stop.
template <std::size_t N>
QByteArray raw(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}

// Every value built here ends in \par and CR LF, which is why the measured lengths below count 2
// for the break and why the plain text drops one final break.
QByteArray rich(const char* body)
{
    return QByteArray(R"({\rtf1\ansi\ansicpg1251\deff0\deflang1049{\fonttbl{\f0\fnil\fcharset204 Times New Roman;}})")
        + "\r\n\\viewkind4\\uc1\\pard\\f0\\fs22 " + body + "\\par\r\n}\r\n";
}

}  // namespace

TEST(WriterText, EncodesTextOnceInEachRunEncoding)
{
    // "№" and Cyrillic have windows-1251 bytes; CJK and characters beyond the BMP do not.
    const QString text = QStringLiteral("<a>Ж№5 中") + QString::fromUcs4(U"\U0001F600");
    // rmPreview and rmTest both give plain UTF-8.
    EXPECT_EQ(EncodeForRun(text, rmPreview), text.toUtf8());
    EXPECT_EQ(EncodeForRun(text, rmTest), text.toUtf8());
    EXPECT_EQ(EncodeForRun(text, rmUnicode),
              raw("<\0a\0>\0\x16\x04\x16\x21" "5\0 \0\x2D\x4E\x3D\xD8\x00\xDE"));
    // In rmAnsi a character with no windows-1251 byte becomes a decimal character reference, one
    // per code point, so the character beyond the BMP is a single reference and not two halves.
    EXPECT_EQ(EncodeForRun(text, rmAnsi), QByteArray("<a>\xC6\xB9" "5 &#20013;&#128512;"));
    // Appending in place gives the same bytes after what the stream already holds.
    for (int mode : {rmPreview, rmTest, rmUnicode, rmAnsi}) {
        QByteArray stream("head");
        AppendForRun(stream, text, mode);
        // An empty string appends nothing in any mode, so the stream must equal the head plus one
        // encoding.
        AppendForRun(stream, QString(), mode);
        EXPECT_EQ(stream, QByteArray("head") + EncodeForRun(text, mode)) << "mode " << mode;
    }
    EXPECT_EQ(LineBreakForRun(rmUnicode), raw("\r\0\n\0"));
    EXPECT_EQ(LineBreakForRun(rmAnsi), QByteArray("\r\n"));
}

TEST(WriterText, CheckRunMeasuresValuesAsTheUnicodeRunDoes)
{
    // The same value converted in each mode: Modes 1 and 2 agree on UTF-16 units.
    const QByteArray value = rich(R"(\'c6a\'b9 &)");  // "Жa№ &amp;" + CR LF
    // In rmPreview the count is UTF-8 bytes: Ж 2, a 1, № 3, blank 1, "&amp;" 5, break 2, giving
    // 14; rmTest and rmUnicode count the 9 UTF-16 units plus the break.
    struct Case { int mode; int expected; } cases[] = {
        {rmPreview, 2 + 1 + 3 + 1 + 5 + 2},
        {rmTest, 9 + 2},
        {rmUnicode, 9 + 2},
        {rmAnsi, 1 + 1 + 7 + 1 + 5 + 2},  // "№" is a reference in the converter's ansi form
    };
    for (const Case& c : cases) {
        QByteArray out;
        RtfConvertValue({value, c.mode, 0}, out);
        EXPECT_EQ(MeasureValue(out, c.mode), c.expected) << "mode " << c.mode;
    }
}

TEST(WriterText, EscapesLabelsForElementsAndAttributes)
{
    EXPECT_EQ(EscapeXml(QStringLiteral("1-2 <b> & \"c\" 'd'")), QStringLiteral("1-2 &lt;b&gt; &amp; \"c\" 'd'"));
    EXPECT_EQ(EscapeXmlAttribute(QStringLiteral("a&\"b\"'<")), QStringLiteral("a&amp;&quot;b&quot;&apos;&lt;"));
}

TEST(WriterText, TrimsAndStripsBlanksAndControls)
{
    EXPECT_EQ(TrimControls(QStringLiteral("\t\r\n №1 \x01")), QStringLiteral("№1"));
    EXPECT_EQ(TrimControls(QStringLiteral(" \t ")), QString());
    EXPECT_EQ(StripSpaces(QStringLiteral(" 1 - 5\r\n")), QStringLiteral("1-5"));
    // NUL and tab are stripped, but the vertical tab is kept.
    EXPECT_EQ(StripSpaces(QString(QChar(0)) + QStringLiteral("a\tb\x0B")), QStringLiteral("ab\x0B"));
}

TEST(WriterText, PlainTextOfAValueIsUnescapedWithoutItsFinalBreak)
{
    // The italic control words drop out, the blank that ends \i0 is consumed by it so one blank
    // remains, and the hex escape is read in the header's code page.
    EXPECT_EQ(ValuePlainText(rich(R"(\i A<B\i0  & \'c6)")), QStringLiteral("A<B & Ж"));
    // Body text that already looks like an XML entity is returned as written, not unescaped.
    EXPECT_EQ(ValuePlainText(rich(R"(&amp;lt;)")), QStringLiteral("&amp;lt;"));
    // Only the final break is dropped; an inner \par comes back as CR LF.
    EXPECT_EQ(ValuePlainText(rich("one\\par\r\ntwo")), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(ValuePlainText(QByteArray()), QString());
}

TEST(WriterText, FileNamePartsHoldOnlySafeCharacters)
{
    EXPECT_EQ(SafeFileNamePart(QStringLiteral("1/2")), QStringLiteral("1-2"));
    // Each of these characters and the tab becomes "-", while Cyrillic, dots, blanks and
    // parentheses pass unchanged.
    EXPECT_EQ(SafeFileNamePart(QStringLiteral("a\\b:c*d?e\"f<g>h|i\tj")), QStringLiteral("a-b-c-d-e-f-g-h-i-j"));
    EXPECT_EQ(SafeFileNamePart(QStringLiteral("Т.5 (2)")), QStringLiteral("Т.5 (2)"));
}

TEST(WriterText, JournalStemPartsAndStrictFlag)
{
    // As the cases show, a date is cut to its first four characters ("200903" gives 2009,
    // "2008/2009" gives 2008) and the first field to eight; the third field counts only when the
    // second is empty. An empty part becomes "-", but in strict mode a missing first field or year
    // gives just "_".
    struct Case
    {
        const char* name;
        JournalStemValues values;
        bool strict;
        QString expected;
    } cases[] = {
        {"All", {"12345678", "200903", "", "5", "2"}, true, "12345678_2009_5_2_"},
        {"NoVolume", {"12345678", "2009", "", "", "3"}, false, "12345678_2009_-_3_"},
        {"LongIssnCut", {"1234567890", "2009", "", "5", "2"}, false, "12345678_2009_5_2_"},
        {"OlderDate", {"12345678", "", "2008/2009", "1", "1"}, true, "12345678_2008_1_1_"},
        {"DateBeforeOlderDate", {"12345678", "2010", "2008", "1", "1"}, true, "12345678_2010_1_1_"},
        {"NoIssnStrict", {"", "2009", "", "5", "2"}, true, "_"},
        {"NoIssn", {"", "2009", "", "5", "2"}, false, "-_2009_5_2_"},
        {"NoYearStrict", {"12345678", "", "", "5", "2"}, true, "_"},
        {"Nothing", {}, false, "-_-_-_-_"},
        {"SlashInIssue", {"12345678", "2009", "", "5", "1/2"}, false, "12345678_2009_5_1-2_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JournalFileStem(c.values, c.strict), c.expected) << c.name;
}

TEST(WriterText, BookStem)
{
    // A book stem is the safe form of the value with "_" appended, so an empty value gives "_"
    // alone.
    EXPECT_EQ(BookFileStem(QStringLiteral("978-5-02-033456-1")), QStringLiteral("978-5-02-033456-1_"));
    EXPECT_EQ(BookFileStem(QString()), QStringLiteral("_"));
    EXPECT_EQ(BookFileStem(QStringLiteral("5/7")), QStringLiteral("5-7_"));
}
