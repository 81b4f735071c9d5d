// A document's lists and symbol fonts: markers shown where the document puts them and never
// taken, symbol fonts read by their own tables, text in two forms read by its Unicode one.
#include "export/core/RtfToText.h"
#include "platform/core/ListMarkers.h"
#include "platform/core/RtfReader.h"
#include "platform/core/RtfWriter.h"
#include "platform/core/SymbolFonts.h"

#include "RtfTestDocs.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace bw::rtf;
using namespace rtftest;

namespace {

const QByteArray kHead =
    R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\froman\fcharset204 Times New Roman;})"
    R"({\f3\froman\fcharset2 Symbol;}{\f5\fswiss\fcharset0 Liberation Sans;}{\f10\fnil\fcharset2 Wingdings;}})";
// "половодье" and "паводок" in windows-1251.
const QByteArray kFirst = R"(\'ef\'ee\'eb\'ee\'e2\'ee\'e4\'fc\'e5)";
const QByteArray kSecond = R"(\'ef\'e0\'e2\'ee\'e4\'ee\'ea)";

// Two list items, each with its marker.
QByteArray twoItems(const QByteArray& marker1, const QByteArray& marker2)
{
    return kHead + R"(\pard\plain\f0 )" + marker1 + kFirst + R"(\par\pard\plain\f0 )" + marker2 + kSecond
           + R"(\par})";
}

// The text of a value taken from the whole document, as the writer puts it: read back.
QString taken(const QTextDocument& doc)
{
    return readText(writeRtf(&doc));
}

QString convertedValue(const QTextDocument& doc)
{
    QByteArray out;
    bw::RtfToText(writeRtf(&doc), out, 0, bw::rmPreview);
    return QString::fromUtf8(out);
}

// What a paste of the RTF into a value holds.
QString pasted(const QByteArray& rtf)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    EXPECT_TRUE(readRtf(rtf, cursor, Content::BodyText));
    return textOf(doc);
}

}  // namespace

// Word's, LibreOffice's and the older lists: the view shows each item's bullet or number and
// the tab after it; the value taken from it, its plain text and a paste of its RTF hold none.
TEST(RtfLists, MarkersAreShownButNeverTaken)
{
    struct Case
    {
        const char* name;
        QByteArray marker1;
        QByteArray marker2;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"Word, Symbol bullets",
         R"({\listtext\pard\plain\ltrpar \rtlch\fcs1 \af0 \ltrch\fcs0 \f3\fs24\lang1049 \loch\af3\hich\f3 \'b7\tab})",
         R"({\listtext\pard\plain \f3\fs24 \'b7\tab})", u"•\tполоводье\n•\tпаводок"},
        {"Word, Wingdings bullets", R"({\listtext\pard\plain \f10\fs24 \'a7\tab})",
         R"({\listtext\pard\plain \f10\fs24 \'d8\tab})", u"▪\tполоводье\n➢\tпаводок"},
        {"Word, numbers", R"({\listtext\pard\plain \f0 1.\tab})", R"({\listtext\pard\plain \f0 2.\tab})",
         u"1.\tполоводье\n2.\tпаводок"},
        {"older lists", R"({\pntext\f3\'b7\tab}{\*\pn\pnlvlblt\pnf3\pnindent0{\pntxtb\'b7}})",
         R"({\pntext\f3\'b7\tab}{\*\pn\pnlvlblt\pnf3\pnindent0{\pntxtb\'b7}})", u"•\tполоводье\n•\tпаводок"},
        {"LibreOffice", R"({\listtext\pard\plain \rtlch\af5 \ltrch\loch\f5 \u61623\'b7\tab})",
         R"({\listtext\pard\plain \ltrch\loch\f5 \u8226\'95\tab})", u"•\tполоводье\n•\tпаводок"},
        {"ignorable group", R"({\*\listtext \f0 a)\tab})", R"({\*\listtext \f0 b)\tab})",
         u"a)\tполоводье\nb)\tпаводок"},
        {"the blank after the group", R"({\pntext\f0 1.}\tab )", R"({\listtext\f0 2.} )",
         u"1.\tполоводье\n2. паводок"},
        {"a glyph with no counterpart", R"({\listtext\f10 \'ff\tab})", R"({\listtext\f10 \'ff\tab})",
         u"•\tполоводье\n•\tпаводок"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray rtf = twoItems(c.marker1, c.marker2);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(rtf, &doc));
        EXPECT_EQ(textOf(doc), QString::fromUtf16(c.shown));
        EXPECT_EQ(taken(doc), "половодье\nпаводок");
        EXPECT_EQ(convertedValue(doc), "половодье\r\nпаводок\r\n");
        // A selection from the first item's marker into the second's text, and one from
        // inside a marker.
        const QString raw = doc.toRawText();
        EXPECT_EQ(withoutListMarkers(&doc, 0, raw.left(raw.size() - 2)),
                  QString("половодье") + QChar::ParagraphSeparator + "павод");
        const int into = doc.find("паводок").selectionStart() + 3;
        EXPECT_EQ(readText(writeRtf(&doc, 1, into - 1)), "половодье\nпав");
        EXPECT_EQ(pasted(rtf), "половодье\nпаводок");
        // The markers are gone from a copy of the document that drops them.
        removeListMarkers(&doc);
        EXPECT_EQ(textOf(doc), "половодье\nпаводок");
    }
}

// Numbers the author typed are text: only what the list makes goes.
TEST(RtfLists, TypedNumbersStay)
{
    const QByteArray rtf = kHead + R"(\pard\plain\f0 1.\tab )" + kFirst + R"(\par 2) )" + kSecond
                           + R"(\par {\listtext\f0 3.\tab}3. )" + kFirst + R"(\par \bullet\tab )" + kSecond + R"(\par})";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, &doc));
    EXPECT_EQ(textOf(doc), "1.\tполоводье\n2) паводок\n3.\t3. половодье\n•\tпаводок");
    EXPECT_EQ(taken(doc), "1.\tполоводье\n2) паводок\n3. половодье\n•\tпаводок");
    EXPECT_EQ(pasted(rtf), "1.\tполоводье\n2) паводок\n3. половодье\n•\tпаводок");
    EXPECT_TRUE(listMarkerRanges(&doc, 0, doc.characterCount()).size() == 1);
}

// Each symbol font by its own table, a private-use code by its font's (Symbol's in an
// ordinary font); a glyph with no counterpart, and every glyph of a symbol font nothing
// here knows, as a neutral sign.
TEST(RtfLists, SymbolFontsAreReadByTheirOwnTables)
{
    struct Case
    {
        const char* fonts;
        const char* body;
        const char16_t* text;
    };
    const Case cases[] = {
        {R"({\f1\fcharset2 Symbol;})", R"(a\'b7\u61623?)", u"α••"},
        {R"({\f1\fnil\fcharset2 Wingdings;})", R"(\'a7\'fc\'d8\'71\'76 \u61607?)", u"▪✔➢❑❖ ▪"},
        {R"({\f1\fnil\fcharset2\fprq2{\*\panose 05000000000000000000}Wingdings;})", R"(\'9f\'30)", u"•\U0001F4C1"},
        {R"({\f1\fnil\fcharset2 Wingdings 2;})", R"(\'50\'98)", u"✓⬤"},
        {R"({\f1\fnil\fcharset2 Wingdings 3;})", R"(\'75\'84)", u"►▶"},
        {R"({\f1\fnil\fcharset2 Webdings;})", R"(\'67\'3d)", u"■⏺"},
        // Known by its name whatever its character set.
        {R"({\f1\fnil WINGDINGS;})", R"(\'a7)", u"▪"},
        {R"({\f1\fnil\fcharset2 Wingdings;})", R"(\'ff)", u"\uFFFD"},
        {R"({\f1\fnil\fcharset2 MT Extra;})", R"(A \'b7\u61623?)", u"\uFFFD \uFFFD\uFFFD"},
        {R"({\f1\fnil\fcharset2;})", R"(a)", u"α"},
        // Ordinary fonts: private-use codes through Symbol's table, letters as letters.
        {R"({\f1\fswiss\fcharset0 Liberation Sans;})", R"(\u61623?\u61537? a\u57344?)", u"•α a\uE000"},
        {R"({\f1\fswiss\fcharset204 Symbolic Sans;})", R"(\'e0)", u"а"},
    };
    for (const Case& c : cases) {
        const QByteArray rtf = QByteArray(R"({\rtf1\ansi\ansicpg1251{\fonttbl)") + c.fonts + R"(}\f1 )" + c.body + "}";
        EXPECT_EQ(readText(rtf), QString::fromUtf16(c.text)) << rtf.constData();
    }
}

TEST(RtfLists, SymbolFontNames)
{
    using bw::symbols::SymbolFont;
    using bw::symbols::symbolFontOf;
    EXPECT_EQ(symbolFontOf(u"Symbol", true), SymbolFont::Symbol);
    EXPECT_EQ(symbolFontOf(u"Symbol MT", false), SymbolFont::Symbol);
    EXPECT_EQ(symbolFontOf(u"SymbolPS", false), SymbolFont::Symbol);
    EXPECT_EQ(symbolFontOf(u"Symbolic Sans", false), std::nullopt);
    EXPECT_EQ(symbolFontOf(u"Wingdings", true), SymbolFont::Wingdings);
    EXPECT_EQ(symbolFontOf(u"Wingdings2", false), SymbolFont::Wingdings2);
    EXPECT_EQ(symbolFontOf(u"wingdings 3", true), SymbolFont::Wingdings3);
    EXPECT_EQ(symbolFontOf(u"Webdings", false), SymbolFont::Webdings);
    EXPECT_EQ(symbolFontOf(u"Marlett", true), SymbolFont::Unknown);
    EXPECT_EQ(symbolFontOf(u"", true), SymbolFont::Symbol);
    EXPECT_EQ(symbolFontOf(u"Marlett", false), std::nullopt);
    EXPECT_EQ(symbolFontOf(u"Wingdings Sans", false), std::nullopt);
}

// \upr holds text twice: the ANSI form for old readers and the Unicode one, which is read.
TEST(RtfLists, TextInTwoFormsIsReadByItsUnicodeForm)
{
    const char* const head = R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset204 Times;}}\f0 )";
    struct Row
    {
        const char* body;
        const char16_t* text;
    };
    const Row rows[] = {
        {R"(a{\upr{\f0 ???}{\*\ud{\f0 \u26085?\u26412?\u35486?}}}b)", u"a日本語b"},
        {R"(a{\upr{\b ??\par}{\*\ud{\b \u1055\'cf\u1088?\par}}}b)", u"aПр\nb"},
        // A Unicode form anywhere else is skipped, as any unknown group with \*.
        {R"(a{\*\ud{x}}b{\ud y}c)", u"abyc"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(readText(QByteArray(head) + r.body + "}"), QString::fromUtf16(r.text)) << r.body;
}
