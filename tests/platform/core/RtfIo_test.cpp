#include "export/core/RtfToText.h"
#include "platform/core/RtfReader.h"
#include "platform/core/RtfWriter.h"

#include "RtfTestDocs.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace bw::rtf;
using namespace rtftest;

namespace {

// The look of a run in a compact notation used both to build documents and to check
// them: "b i u sup|sub #rrggbb 10pt Family" (flags and colour only when set; a document
// may also be built with a size in pixels, "16px").
QString lookOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    const QFont font = f.font().resolve(doc.defaultFont());
    QStringList parts;
    if (font.bold())
        parts << "b";
    if (font.italic())
        parts << "i";
    if (font.underline())
        parts << "u";
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        parts << "sup";
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        parts << "sub";
    if (f.foreground().style() != Qt::NoBrush)
        parts << f.foreground().color().name();
    parts << QString::number(font.pointSizeF()) + "pt";
    if (f.hasProperty(QTextFormat::FontFamilies))
        parts << f.fontFamilies().toStringList().join(',');
    return parts.join(' ');
}

QTextCharFormat formatFromLook(const QString& look)
{
    QTextCharFormat f;
    QStringList family;
    for (const QString& part : look.split(' ', Qt::SkipEmptyParts)) {
        if (part == "b")
            f.setFontWeight(QFont::Bold);
        else if (part == "i")
            f.setFontItalic(true);
        else if (part == "u")
            f.setFontUnderline(true);
        else if (part == "sup")
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (part == "sub")
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        else if (part.startsWith('#'))
            f.setForeground(QColor(part));
        else if (part.endsWith("pt"))
            f.setFontPointSize(part.chopped(2).toDouble());
        else if (part.endsWith("px"))
            f.setProperty(QTextFormat::FontPixelSize, part.chopped(2).toInt());
        else
            family << part;
    }
    if (!family.isEmpty())
        f.setFontFamilies({family.join(' ')});
    return f;
}

struct Run
{
    const char16_t* text;  // "\n" starts a paragraph
    const char* look;
};

std::unique_ptr<QTextDocument> makeDoc(std::initializer_list<Run> runs)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(QFont("Times New Roman", 10));
    QTextCursor cursor(doc.get());
    for (const Run& run : runs)
        cursor.insertText(QString::fromUtf16(run.text),
                          formatFromLook(QString::fromLatin1(run.look)));
    return doc;
}

// Every run as "[look]text", paragraphs separated by " | ".
QString describe(const QTextDocument& doc)
{
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString s;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            s += '[' + lookOf(it.fragment().charFormat(), doc) + ']' + it.fragment().text();
        blocks << s;
    }
    return blocks.join(" | ");
}

// The look of a piece of text, or "<mixed: look / other look>" where its look changes.
QString lookOfText(const QTextDocument& doc, const QString& needle)
{
    const QTextCursor found = doc.find(needle);
    if (found.isNull())
        return "<not found>";
    QString look;
    for (int pos = found.selectionStart(); pos < found.selectionEnd(); ++pos) {
        QTextCursor c(const_cast<QTextDocument*>(&doc));
        c.setPosition(pos + 1);
        const QString here = lookOf(c.charFormat(), doc);
        if (!look.isEmpty() && here != look)
            return "<mixed: " + look + " / " + here + ">";
        look = here;
    }
    return look;
}

const QByteArray kHeadTnr = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049"
                            "{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}}\r\n";

}  // namespace

// ---------------------------------------------------------------------------------
// Writer: exact bytes

TEST(RtfWriter, WritesTheRichEditLayout)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<QTextDocument> doc;
        QByteArray expected;
    };
    Case cases[] = {
        {"cyrillic paragraph", makeDoc({{u"Привет", "10pt Times New Roman"}}),
         kHeadTnr + "\\viewkind4\\uc1\\pard\\f0\\fs20 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par\r\n}\r\n"},
        {"empty document", makeDoc({}), kHeadTnr + "\\viewkind4\\uc1\\pard\\f0\\fs20\\par\r\n}\r\n"},
        {"italic and super/subscript closed before the last paragraph mark",
         makeDoc({{u"H", "10pt Times New Roman"},
                  {u"2", "sub 10pt Times New Roman"},
                  {u"O, ", "10pt Times New Roman"},
                  {u"x", "i 10pt Times New Roman"},
                  {u"2", "i sup 10pt Times New Roman"}}),
         kHeadTnr
             + "\\viewkind4\\uc1\\pard\\f0\\fs20 H\\sub 2\\nosupersub O, \\i x\\super 2"
               "\\i0\\nosupersub\\par\r\n}\r\n"},
        {"fonts, colours, characters outside windows-1251, escapes and breaks",
         makeDoc({{u"Красный", "b #ff0000 10pt Times New Roman"},
                  {u" α№😀\n", "10pt Times New Roman"},
                  {u"a\tb{c}\\d\u2028e", "u 12pt Arial"}}),
         "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New "
         "Roman;}{\\f1\\fnil\\fcharset204 Arial;}}\r\n"
         "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
         "\\viewkind4\\uc1\\pard\\cf1\\b\\f0\\fs20 \\'ca\\'f0\\'e0\\'f1\\'ed\\'fb\\'e9\\cf0\\b0  "
         "\\u945?\\'b9\\u-10179?\\u-8704?\\par\r\n"
         "\\ul\\f1\\fs24 a\\tab b\\{c\\}\\\\d\\par\r\ne\\par\r\n}\r\n"},
        {"size in pixels", makeDoc({{u"x", "16px Times New Roman"}}),
         kHeadTnr + "\\viewkind4\\uc1\\pard\\f0\\fs24 x\\par\r\n}\r\n"},
        {"empty paragraphs", makeDoc({{u"\na\n", "9pt Times New Roman"}}),
         kHeadTnr + "\\viewkind4\\uc1\\pard\\f0\\fs20\\par\r\n\\fs18 a\\par\r\n\\par\r\n}\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writeRtf(c.doc.get()).toStdString(), c.expected.toStdString()) << c.name;
}

TEST(RtfWriter, WritesARangeWithItsParagraphEnds)
{
    const auto doc = makeDoc({{u"Привет мир\nвторой", "10pt Times New Roman"}});
    struct Case
    {
        int start;
        int length;
        QByteArray body;
    };
    const Case cases[] = {
        {7, 3, "\\'ec\\'e8\\'f0\\par\r\n"},                          // "мир"
        {7, 6, "\\'ec\\'e8\\'f0\\par\r\n\\'e2\\'f2\\par\r\n"},        // "мир", break, "вт"
        {7, 4, "\\'ec\\'e8\\'f0\\par\r\n\\par\r\n"},                  // "мир" and its break
        {13, 100, "\\'ee\\'f0\\'ee\\'e9\\par\r\n"},                   // clipped at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(writeRtf(doc.get(), c.start, c.length).toStdString(),
                  (kHeadTnr + "\\viewkind4\\uc1\\pard\\f0\\fs20 " + c.body + "}\r\n").toStdString())
            << c.start << "+" << c.length;
}

TEST(RtfWriter, OutputConvertsToTheValueText)
{
    struct Case
    {
        std::unique_ptr<QTextDocument> doc;
        int encoding;
        QByteArray text;
    };
    Case cases[] = {
        {makeDoc({{u"A<B & C", "10pt Times New Roman"}}), bw::rmPreview, "A&lt;B &amp; C\r\n"},
        {makeDoc({{u"Привет\n\tмир", "b #808080 10pt Times New Roman"}}), bw::rmPreview,
         "Привет\r\n\tмир\r\n"},
        {makeDoc({{u"H", "10pt Arial"},
                  {u"2", "sub 10pt Arial"},
                  {u"O, ", "10pt Arial"},
                  {u"x", "i 10pt Times New Roman"},
                  {u"2", "i sup 10pt Times New Roman"}}),
         bw::rmPreview, "H<sub>2</sub>O, <i>x</i><sup><i>2</i></sup>\r\n"},
        {makeDoc({{u"№ Привет α", "12pt Arial"}}), bw::rmAnsi,
         "&#8470; \xcf\xf0\xe8\xe2\xe5\xf2 &#945;\r\n"},
        // A soft line break (a <br> of a web page) keeps the words on its two sides apart.
        {makeDoc({{u"Заглавие\u2028подзаголовок", "10pt Times New Roman"}}), bw::rmPreview,
         "Заглавие\r\nподзаголовок\r\n"},
    };
    for (const Case& c : cases) {
        const QByteArray rtf = writeRtf(c.doc.get());
        QByteArray out;
        EXPECT_EQ(bw::RtfToText(rtf, out, bw::mfItalicBold | bw::mfSupSub, c.encoding),
                  bw::rtfDone);
        EXPECT_EQ(out.toStdString(), c.text.toStdString()) << rtf.constData();
    }
}

// ---------------------------------------------------------------------------------
// Round trips

namespace {

std::vector<std::unique_ptr<QTextDocument>> roundTripDocs()
{
    std::vector<std::unique_ptr<QTextDocument>> docs;
    docs.push_back(makeDoc({}));
    docs.push_back(makeDoc({{u"Иванов И.И.", "10pt Times New Roman"}}));
    docs.push_back(makeDoc({{u"Жирный", "b 10pt Times New Roman"},
                            {u" курсив", "i 10pt Times New Roman"},
                            {u" подчёркнутый", "u 10pt Times New Roman"},
                            {u" всё", "b i u 10pt Times New Roman"}}));
    docs.push_back(makeDoc({{u"E=mc", "12pt Arial"},
                            {u"2", "sup 12pt Arial"},
                            {u", H", "12pt Arial"},
                            {u"2", "sub 12pt Arial"},
                            {u"O", "12pt Arial"},
                            {u"n", "i sub 12pt Arial"}}));
    docs.push_back(makeDoc({{u"красный ", "#ff0000 10pt Times New Roman"},
                            {u"серый ", "#808080 10pt Times New Roman"},
                            {u"снова красный\n", "#ff0000 14pt Times New Roman"},
                            {u"авто", "8pt Courier New"},
                            {u"полразмера", "10.5pt Courier New"}}));
    docs.push_back(makeDoc({{u"Αβγ № «ёлка» — €, 😀 𝔸\n\nпосле пустого\n", "10pt Times New Roman"},
                            {u"строка\nпосле переноса\tтаб {x} \\y", "i 10pt Times New Roman"}}));
    docs.push_back(makeDoc({{u"\n\n", "10pt Times New Roman"}}));
    return docs;
}

}  // namespace

TEST(RtfRoundTrip, ReaderLoadsWhatTheWriterSavedWithoutLoss)
{
    for (const auto& doc : roundTripDocs()) {
        const QByteArray rtf = writeRtf(doc.get());
        QTextDocument loaded;
        ASSERT_TRUE(readRtf(rtf, &loaded));
        EXPECT_EQ(describe(loaded), describe(*doc)) << rtf.constData();
        EXPECT_EQ(writeRtf(&loaded).toStdString(), rtf.toStdString());
    }
}

TEST(RtfRoundTrip, WriterOutputKeepsTheStoredValueLayout)
{
    // The project file's tail repair looks for this in the last 30 bytes of a value.
    const QRegularExpression tailRepair(
        R"(\\f\d(\\fs\d\d)?( .|\\'\w(\w|\d))(\s)?(\s)?\\par \})",
        QRegularExpression::DotMatchesEverythingOption);
    for (const auto& doc : roundTripDocs()) {
        const QByteArray rtf = writeRtf(doc.get());
        const qsizetype body = rtf.indexOf("\\viewkind4\\uc1\\pard");
        ASSERT_GT(body, 0) << rtf.constData();
        EXPECT_FALSE(rtf.contains("fcharset0")) << rtf.constData();
        EXPECT_TRUE(rtf.endsWith("\\par\r\n}\r\n")) << rtf.constData();
        EXPECT_FALSE(tailRepair.match(QString::fromLatin1(rtf.right(30))).hasMatch());
        // In the body: no group, and a line break only after each paragraph mark.
        const QList<QByteArray> lines = rtf.mid(body).split('\n');
        for (qsizetype i = 0; i + 2 < lines.size(); ++i)
            EXPECT_TRUE(lines[i].endsWith("\\par\r")) << lines[i].constData();
        EXPECT_EQ(lines[lines.size() - 2], "}\r");
        EXPECT_EQ(lines.last(), "");
        const QByteArray unescaped =
            rtf.mid(body).replace("\\\\", "").replace("\\{", "").replace("\\}", "");
        EXPECT_FALSE(unescaped.contains('{')) << rtf.constData();
        EXPECT_EQ(unescaped.count('}'), 1) << rtf.constData();
    }
}

TEST(RtfRoundTrip, PastedRangeLandsAtTheCursor)
{
    const auto source = makeDoc({{u"Привет ", "10pt Times New Roman"},
                                 {u"мир", "b 10pt Times New Roman"},
                                 {u"\nвторой", "10pt Times New Roman"}});
    struct Case
    {
        int start;
        int length;
        int selStart;
        int selEnd;
        QString expected;
    };
    const Case cases[] = {
        {7, 3, 1, 1, "XмирYZ"},
        {7, 6, 1, 1, "Xмир\nвтYZ"},
        {7, 4, 1, 1, "Xмир\nYZ"},
        {0, 3, 0, 3, "При"},     // replaces the selection
        {0, 0, 2, 2, "XYZ"},     // an empty range inserts nothing
    };
    for (const Case& c : cases) {
        QTextDocument target;
        target.setPlainText("XYZ");
        QTextCursor cursor(&target);
        cursor.setPosition(c.selStart);
        cursor.setPosition(c.selEnd, QTextCursor::KeepAnchor);
        ASSERT_TRUE(readRtf(writeRtf(source.get(), c.start, c.length), cursor));
        EXPECT_EQ(textOf(target), c.expected) << c.start << "+" << c.length;
    }
    QTextDocument target;
    QTextCursor cursor(&target);
    readRtf(writeRtf(source.get(), 5, 4), cursor);
    EXPECT_EQ(lookOfText(target, "ми"), "b 10pt Times New Roman");
    EXPECT_EQ(cursor.position(), 4);  // after the pasted text
}

// ---------------------------------------------------------------------------------
// Reader: documents of other writers

TEST(RtfReader, ReadsDocumentsOfOtherWriters)
{
    struct Look
    {
        const char16_t* text;
        const char* look;
    };
    struct Case
    {
        const char* file;
        const char16_t* text;
        std::vector<Look> looks;
    };
    const Case cases[] = {
        {"word_2007.rtf", u"Колонтитул\nИванов И.И. Статья № 52\nJournal of Łódź, αβγ H2Ox[рисунок]\nexample.org",
         {{u"Иванов", "b 12pt Times New Roman"},
          {u" И.И. ", "12pt Times New Roman"},
          {u"Статья", "i #0000ff 12pt Times New Roman"},
          {u"№ 5", "12pt Times New Roman"},
          {u"Journal of ", "10pt Arial"},
          {u"Łódź", "10pt Times New Roman CE"},
          {u"αβ", "10pt Times New Roman Greek"},
          {u"γ", "10pt"},  // Symbol text shows in the surrounding font
          {u"H", "u #ff0000 10pt Arial"},
          {u"O", "10pt Arial"},
          {u"example.org", "u #0000ff 12pt Times New Roman"}}},
        {"libreoffice_7.rtf",
         u"Текст жирный, Red АБ ВГ E=mc2, π, xi\nСерый\u2028underlined\tend",
         {{u"Текст ", "12pt Liberation Serif"},
          {u"жирный", "b 12pt Liberation Serif"},
          {u"Red", "#c9211e 12pt Liberation Serif"},
          {u"АБ", "12pt Liberation Serif"},
          {u"ВГ", "12pt DejaVu Sans"},
          {u"π", "12pt"},
          {u"Серый", "#808080 14pt Liberation Serif"},
          {u"underlined", "u 14pt Liberation Serif"}}},
        {"richedit_1.rtf", u"Текст италик",
         {{u"Текст ", "10pt Times New Roman"}, {u"италик", "i 10pt Times New Roman"}}},
        {"richedit_41.rtf", u"Первая строка\u2028вторая α 😀\nАбзац",
         {{u"Первая ", "#808080 10pt Times New Roman"},
          {u"строка", "i #808080 10pt Times New Roman"},
          {u"Абзац", "b 10pt Times New Roman"}}},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(fixture(c.file), &doc)) << c.file;
        EXPECT_EQ(textOf(doc), QString::fromUtf16(c.text)) << c.file;
        for (const Look& l : c.looks)
            EXPECT_EQ(lookOfText(doc, QString::fromUtf16(l.text)), QString::fromLatin1(l.look))
                << c.file << ": " << QString::fromUtf16(l.text).toStdString();
    }
    // Word's \dn and \up positions and the \super of a nested group
    QTextDocument word;
    readRtf(fixture("word_2007.rtf"), &word);
    EXPECT_EQ(lookOfText(word, "52"), "<mixed: 12pt Times New Roman / sup 12pt Times New Roman>");
    EXPECT_EQ(lookOfText(word, "H2"), "<mixed: u #ff0000 10pt Arial / sub 10pt Arial>");
    EXPECT_EQ(lookOfText(word, "Ox"), "<mixed: 10pt Arial / sup 10pt Arial>");
}

TEST(RtfReader, DecodesTextInItsFontsCodePage)
{
    struct Case
    {
        const char* rtf;
        const char16_t* text;
    };
    const Case cases[] = {
        // Character set 0 is windows-1252 as word processors read it, whatever the
        // document's code page; a font with no character set (or no number to it) is in the
        // document's.
        {R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\froman\fcharset204 Times;}{\f1\fcharset0 Times;})"
         R"({\f2\fnil Arial;}{\f3\fcharset Arial;}}\'d1\'ef\'e8\'f1\'ee\'ea: {\f1 M\'fcller J., G\'f6del K. )"
         R"(D\'e9j\'e0 vu}; {\f2 \'cf\'f0}, {\f3 \'cf\'f0}})",
         u"Список: Müller J., Gödel K. Déjà vu; Пр, Пр"},
        {R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fnil\fcharset0 Arial;}}\f0 \'cf\'f0})", u"Ïð"},
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fnil\fcharset0 Arial;}}\f0 \'cf\'f0})", u"Ïð"},
        {R"({\rtf1\ansi{\fonttbl{\f0\fnil\fcharset0 Arial;}}\f0 \'cf\'f0})", u"Ïð"},
        {R"({\rtf1\ansi\ansicpg1251 \'cf})", u"П"},
        {R"({\rtf1\ansi\ansicpg9999 \'cf})", u"П"},
        {R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset238 A;}}\f0 \'a3\'9f})", u"Łź"},
        {R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset161 A;}}\f0 \'e1})", u"α"},
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset0\cpg1253 A;}}\f0 \'e1})", u"α"},
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset255 Terminal;}}\f0 \'8f})", u"П"},
        // Symbol font: bytes and the private characters of \uN.
        {R"({\rtf1\ansi{\fonttbl{\f2\fcharset2 Symbol;}}\f2 a\'60\'b7 \u-3913?})", u"α• •"},
        // Double-byte character sets, pairs split between \'hh and raw bytes.
        {R"({\rtf1\ansi{\fonttbl{\f1\fcharset128 MS Mincho;}}\f1 \'84\'40\'87\'82\'84@})", u"А№А"},
        {R"({\rtf1\ansi{\fonttbl{\f1\fcharset134 SimSun;}}\f1 \'a7\'a1\'a1\'ed})", u"А№"},
        {R"({\rtf1\ansi{\fonttbl{\f1\fcharset129 Gulim;}}\f1 \'ac\'a1})", u"А"},
        {R"({\rtf1\ansi{\fonttbl{\f1\fcharset136 MingLiU;}}\f1 \'a4\'a4})", u"中"},
        {R"({\rtf1\ansi{\fonttbl{\f1\fcharset128 MS Mincho;}}\f1 a\'84 b\'84})", u"a b"},
        // \uN with \ucN stand-ins.
        {R"({\rtf1 \u1055?\uc0\u1056\u1057 \uc2\u1058\'cf\'f0x})", u"ПРСТx"},
        {R"({\rtf1 {\uc5\u1055 a}b\u8470\'b9})", u"Пb№"},
        {R"({\rtf1 \u-10179?\u-8704?})", u"😀"},
        // Control symbols and character words.
        {R"({\rtf1 a\~b\_c\-d\{\}\\\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
         u"a\u00A0b\u2011cd{}\\—–•‘’“”"},
        {R"({\rtf1 a{\v hidden\par}b{\*\unknown x}c{\pntext 1.\tab}d\cell e\row f})",
         u"abc1.\td\te\nf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readText(c.rtf), QString::fromUtf16(c.text)) << c.rtf;
}

// Text in a Latin font of a Cyrillic document reaches a stored value as it reads.
TEST(RtfReader, LatinTextOfACyrillicDocumentReachesTheValue)
{
    QTextDocument doc;
    readRtf(R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fcharset204 Times;}{\f1\fcharset0 Times;}})"
            R"(\'cb\'e8\'f2.: {\f1 M\'fcller J., D\'e9j\'e0 vu}\par})",
            &doc);
    EXPECT_EQ(paragraphAsValue(doc, "Müller").toStdString(), "Лит.: Müller J., Déjà vu\r\n");
}

// Cells of a table in a table, and the text on both sides of a column break, stand apart
// as the cells and rows of an outer table do; what only readers that know no nested
// tables show (\nonesttables), comments written the older way (without \*), the
// numbering properties of the older lists (\pn) and the separators of notes (\ftnsep) are
// not read, while the text around them is.
TEST(RtfReader, SeparatesNestedCellsAndColumnsAndLeavesCommentsOut)
{
    const struct
    {
        const char* rtf;
        const char16_t* text;
    } cases[] = {
        // Word: the nested row ends in its properties' group.
        {R"({\rtf1\trowd\cellx4000\cellx8000\pard\intbl\itap1 Outer\cell)"
         R"(\pard\intbl\itap2 InnerA1\nestcell InnerB1\nestcell{\*\nesttableprops\trowd\cellx2000\nestrow})"
         R"({\nonesttables FALLBACK\par}\pard\intbl\itap2 InnerA2\nestcell InnerB2\nestcell)"
         R"({\*\nesttableprops\trowd\cellx2000\nestrow}{\nonesttables\par}\pard\intbl\itap1\cell\row after})",
         u"Outer\tInnerA1\tInnerB1\t\nInnerA2\tInnerB2\t\n\t\nafter"},
        // A row end outside the properties, and properties read by no one but us.
        {R"({\rtf1 A\nestcell B\nestcell\nestrow C\nestcell{\nesttableprops x\nestrow}D})", u"A\tB\t\nC\t\nD"},
        {R"({\rtf1 column1\column column2\column\par column3})", u"column1\ncolumn2\n\ncolumn3"},
        {R"({\rtf1 Studied{\atnid III}{\atnauthor Ivanov}\chatn{\annotation{\atndate 1}OLD COMMENT TEXT})"
         R"( equation{\atrfstart 1}x{\atrfend 1}{\atnref 1}{\atnicn 1}{\atntime 2}{\atnparent 3} y})",
         u"Studied equationx y"},
        {R"({\rtf1 a{\*\atnid I}{\*\atnauthor A}\chatn{\*\annotation{\*\atnref 1}NEW}b})", u"ab"},
        {R"({\rtf1{\pnseclvl1\pnucrm{\pntxta .}}{\pntext 1.\tab}{\pn\pnlvlbody\pndec{\pntxta .}}Item)"
         R"(\par x{\pn\pnlvlblt\pnf1{\pntxtb \'b7}}y})",
         u"1.\tItem\nxy"},
        {R"({\rtf1{\ftnsep\pard\plain{\chftnsep\par}}{\ftnsepc\pard{\chftnsepc\par}}{\ftncn\pard Cont.\par})"
         R"({\aftnsep\pard{\chftnsep\par}}{\aftnsepc\pard{\chftnsepc\par}}{\aftncn\pard More\par}\pard Text})",
         u"Text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readText(c.rtf), QString::fromUtf16(c.text)) << c.rtf;
    // LibreOffice's own nested table.
    EXPECT_EQ(readText(fixture("libreoffice_shapes.rtf")).section(QChar(10), 3).toStdString(), "Авторы\nИванов И.И.\tПетров П.П.\t\n\tB\t\t\nКонец");
}

TEST(RtfReader, ReadsCharacterFormatting)
{
    struct Case
    {
        const char* rtf;
        const char16_t* text;
        const char* look;
    };
    const Case cases[] = {
        {R"({\rtf1 \b\i\ul x\b0\i0\ulnone y})", u"y", "12pt"},
        {R"({\rtf1 \b\i\ul x\plain y})", u"x", "b i u 12pt"},
        {R"({\rtf1 \b1\i1 x})", u"x", "b i 12pt"},
        {R"({\rtf1 {\b x}y})", u"y", "12pt"},
        {R"({\rtf1 \uldb x})", u"x", "u 12pt"},
        {R"({\rtf1 \up x\up0 y})", u"x", "sup 12pt"},
        {R"({\rtf1 \dn3 x\up0 y})", u"y", "12pt"},
        {R"({\rtf1 \super x\nosupersub y})", u"y", "12pt"},
        {R"({\rtf1 \sub x})", u"x", "sub 12pt"},
        {R"({\rtf1{\colortbl;\red0\green128\blue0;}\cf1 x\cf0 y})", u"x", "#008000 12pt"},
        {R"({\rtf1{\colortbl;\red0\green128\blue0;}\cf1 x\cf0 y})", u"y", "12pt"},
        {R"({\rtf1{\colortbl;\red0\green128\blue0;}\cf7 x})", u"x", "12pt"},
        {R"({\rtf1 \fs17 x})", u"x", "8.5pt"},
        {R"({\rtf1\deff1{\fonttbl{\f0 Arial;}{\f1 Courier New;}}\f0 x\plain y})", u"y",
         "12pt Courier New"},
        {R"({\rtf1{\fonttbl\f0\fswiss Helvetica;\f1\froman Times;}\f1 x})", u"x", "12pt Times"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(QByteArray(c.rtf), &doc));
        EXPECT_EQ(lookOfText(doc, QString::fromUtf16(c.text)), QString::fromLatin1(c.look))
            << c.rtf;
    }
}

TEST(RtfReader, TellsRtfFromOtherBytes)
{
    const struct
    {
        QByteArray data;
        bool rtf;
    } cases[] = {
        {"{\\rtf1\\ansi x}", true},
        {" \r\n\t{\\rtf1 x}", true},
        {"{\\rtf", true},
        {"{\\rt", false},
        {"", false},
        {"Обычный текст", false},
        {"\xEF\xBB\xBF{\\rtf1 x}", false},
        {"x{\\rtf1 x}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeRtf(c.data), c.rtf) << c.data.constData();

    QTextDocument doc;
    doc.setPlainText("как было");
    EXPECT_FALSE(readRtf(QByteArray("как есть"), &doc));
    EXPECT_EQ(doc.toPlainText(), "как было");
    QTextCursor cursor(&doc);
    EXPECT_FALSE(readRtf(QByteArray("plain"), cursor));
    EXPECT_EQ(doc.toPlainText(), "как было");
}

TEST(RtfReader, SurvivesMalformedInput)
{
    const QByteArray deep =
        QByteArray("{\\rtf1 ") + QByteArray(5000, '{') + "x" + QByteArray(5000, '}') + "y}";
    struct Case
    {
        QByteArray rtf;
        const char16_t* text;
    };
    const Case cases[] = {
        {"{\\rtf1 abc", u"abc"},
        {"{\\rtf1 abc}}}}} def", u"abc"},
        {"{\\rtf1 a\\'zzb}", u"azzb"},
        {"{\\rtf1 a\\'4", u"a"},
        {"{\\rtf1 a\\", u"a"},
        {"{\\rtf1 a\\u", u"a"},
        {"{\\rtf1 a\\u-", u"a"},
        {"{\\rtf1 a\\u99999 b}", u"a"},  // no character, but its stand-in goes
        {"{\\rtf1 a\\bin99999999 x}", u"a"},
        {"{\\rtf1 a{\\pict\\bin3 }}}b}c}", u"a[рисунок]c"},
        {"{\\rtf1 \\uc2147483647\\u1040 abc}", u"А"},
        {"{\\rtf1 \\fs99999999999999999999 x\\f-5 y\\f99999999999 z\\cf-1 w}", u"xyzw"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset128 A;}}\\f0 \\'84}", u""},
        {"{\\rtf1{\\fonttbl{\\f0 A}{\\f1\\fcharset204 B}}\\f1 \\'cf}", u"П"},
        {"{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz x\\'00\\'1f}", u"x"},
        {deep, u"xy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readText(c.rtf), QString::fromUtf16(c.text)) << c.rtf.left(60).constData();

    // Random bytes behind the signature, and the same bytes pasted into text.
    std::mt19937 random(20240305);
    for (int round = 0; round < 50; ++round) {
        QByteArray junk("{\\rtf1");
        const int size = 1 + static_cast<int>(random() % 2000);
        for (int i = 0; i < size; ++i)
            junk += "{}\\'abcu0123456789- ;\r\n"[random() % 23]
                    ^ (random() % 4 == 0 ? char(random()) : 0);
        QTextDocument doc;
        EXPECT_TRUE(readRtf(junk, &doc));
        doc.setPlainText("XY");
        QTextCursor cursor(&doc);
        cursor.setPosition(1);
        EXPECT_TRUE(readRtf(junk, cursor));
    }
}

// ---------------------------------------------------------------------------------
// Reader: notes, text boxes and pictures

TEST(RtfNotes, NotesAndTextBoxesShowOnceBesideTheirParagraphs)
{
    struct Case
    {
        const char* file;
        const char16_t* text;
        std::vector<std::pair<const char16_t*, const char*>> looks;
        const char16_t* markedParagraph;
        const char* asValue;  // the paragraph with the mark, selected whole
    };
    const Case cases[] = {
        {"word_notes.rtf",
         u"УДК 621.3\n"
         u"Петров П.П.1, инженер.\n"
         u"1 E-mail: petrov@example.ru, место работы: СПбГУ\n"
         u"Рисунок \uFFFC на странице 7",
         {{u"П.П.1", "<mixed: b 12pt Times New Roman / b sup 12pt Times New Roman>"},
          {u"1 E", "<mixed: sup 10pt Times New Roman / 10pt Times New Roman>"},
          {u"СПбГУ", "i 10pt Times New Roman"}},
         u"Петров", "Петров П.П.<sup>1</sup>, инженер.\r\n"},
        {"libreoffice_notes.rtf",
         u"Иванов Иван Иванович1 пишет статью.\n"
         u"1 Email: ivanov@example.org; Место работы: МГУ\n"
         u"УДК 519.6\n"
         u"Второй абзац с концевой сноскойi и рисунок \uFFFC здесь.\n"
         u"i Концевая сноска.\n"
         u"Третий абзац.",
         {{u"вич1", "<mixed: 12pt Liberation Serif / sup 12pt Liberation Serif>"},
          {u"1 E", "<mixed: sup 12pt Liberation Serif / 10pt Liberation Serif>"},
          {u"ivanov@example.org", "b 10pt Liberation Serif"},
          {u"скойi", "<mixed: 12pt Liberation Serif / sup 12pt Liberation Serif>"}},
         u"Второй", "Второй абзац с концевой сноской<sup>i</sup> и рисунок  здесь.\r\n"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(fixture(c.file), &doc)) << c.file;
        EXPECT_EQ(textOf(doc), QString::fromUtf16(c.text)) << c.file << "\n" << textOf(doc).toStdString();
        for (const auto& [text, look] : c.looks)
            EXPECT_EQ(lookOfText(doc, QString::fromUtf16(text)), QString::fromLatin1(look))
                << c.file << ": " << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(paragraphAsValue(doc, QString::fromUtf16(c.markedParagraph)).toStdString(), c.asValue)
            << c.file;

        // A paste takes the body text alone: no note, box, mark or picture.
        QTextDocument pasted;
        ASSERT_TRUE(readRtf(fixture(c.file), &pasted, Content::BodyText));
        EXPECT_FALSE(textOf(pasted).contains(u'1')) << textOf(pasted).toStdString();
        EXPECT_FALSE(textOf(pasted).contains(u"УДК")) << textOf(pasted).toStdString();
        EXPECT_TRUE(picturesOf(pasted).empty()) << c.file;
    }
}

TEST(RtfNotes, MarksNotesAndBoxesOfEveryShape)
{
    struct Case
    {
        const char* rtf;
        const char16_t* text;
    };
    const Case cases[] = {
        // Numbering runs on; a mark of the writer's own text stays as it is.
        {R"({\rtf1 a{\super\chftn}{\footnote {\super\chftn} one}b{\super *}{\footnote {\super *} star}c)"
         R"({\super\chftn}{\*\footnote\chftn\tab two}d\par e})",
         u"a1b*c2d\n1 one\n* star\n2 two\ne"},
        // A note that does not repeat its mark begins with it; an empty note shows nothing.
        {R"({\rtf1 x\chftn{\footnote plain}y\chftn{\footnote }z})", u"x1y2z\n1 plain"},
        // A note of several paragraphs, its closing mark dropped; the last paragraph's notes.
        {R"({\rtf1 p\chftn{\footnote\pard\chftn  A\par B\par}\par q\chftn{\footnote\chftn  C}})",
         u"p1\n1 A\nB\nq2\n2 C"},
        // A text box anchored after the paragraph's text still goes before it; its
        // fallback for old readers is not read.
        {R"({\rtf1 first\par second {\shp{\*\shpinst{\sp{\sn shapeType}{\sv 202}}{\shptxt box\par}})"
         R"({\shprslt{\*\do\dptxbx{\dptxbxtext box\par}}}} end})",
         u"first\nbox\nsecond  end"},
        // Old drawing object alone; a shape without text shows nothing; WordArt's text.
        {R"({\rtf1 a{\*\do\dobxcolumn\dptxbx{\dptxbxtext old\par}\dpx0}b{\shp{\*\shpinst{\sp{\sn x}{\sv 5}}}}c)"
         R"({\shp{\*\shpinst{\sp{\sn gtextUNICODE}{\sv Art}}}{\shprslt{\pict\wmetafile8 00}}}})",
         u"old\nArt\nabc"},
        // Boxes in a group of shapes, a note inside a box.
        {R"({\rtf1 t{\shpgrp{\*\shpinst{\shp{\*\shpinst{\shptxt g1}}}{\shp{\*\shpinst{\shptxt g2\chftn{\footnote n}}}}}}})",
         u"g1\ng21\n1 n\nt"},
        // An embedded object shows its result; other ignorable groups stay skipped.
        {R"({\rtf1 a{\object\objemb{\*\objclass Equation.3}{\*\objdata 0102}{\result E=mc}}b{\*\bkmkstart x}c})",
         u"aE=mcbc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readText(c.rtf), QString::fromUtf16(c.text)) << c.rtf;

    // Pasted into the middle of a paragraph, a box still gets a paragraph of its own, and
    // a note follows the pasted paragraph.
    QTextDocument doc;
    doc.setPlainText("XY");
    QTextCursor cursor(&doc);
    cursor.setPosition(1);
    ASSERT_TRUE(readRtf(QByteArray(R"({\rtf1 a\chftn{\footnote n}{\shp{\*\shpinst{\shptxt box}}}b})"), cursor));
    EXPECT_EQ(textOf(doc), "X\nbox\na1b\n1 nY");
}

// Only the marks of notes take numbers: a mark that no note follows (in the body, a box or
// a header) shows nothing; a note in a note has its own mark, once, and follows the
// paragraph of the note holding it.
TEST(RtfNotes, OnlyTheMarksOfNotesTakeNumbers)
{
    const struct
    {
        const char* rtf;
        const char16_t* text;
    } cases[] = {
        {R"({\rtf1{\header h\chftn}a\chftn b{\super *}{\footnote {\super *} star}c{\super\chftn}{\footnote\chftn  auto})"
         R"(d{\shp{\*\shpinst{\shptxt box\chftn}}}e\chftn\par f\chftn{\footnote\chftn  next}})",
         u"h\nbox\nab*c1de\n* star\n1 auto\nf2\n2 next"},
        {R"({\rtf1 x\chftn{\footnote\chftn  outer\chftn{\footnote\chftn  inner} tail\par second}y)"
         R"({\super\chftn}{\footnote\chftn\tab next}\par})",
         u"x1y3\n1 outer2 tail\n2 inner\nsecond\n3 next"},
        // A note in a note that does not repeat its mark begins with it all the same.
        {R"({\rtf1 x\chftn{\footnote\chftn  o\chftn{\footnote i}}})", u"x1\n1 o2\n2 i"},
        // Endnotes (\ftnalt) are numbered apart from footnotes, each in the style the
        // document or its section sets, from the number it sets.
        {R"({\rtf1\ftnnar\aftnnrlc a\chftn{\*\footnote\ftnalt\chftn  e}b\chftn{\footnote\chftn  f})"
         R"(c\chftn{\*\footnote\ftnalt\chftn  e}d\chftn{\footnote f}})",
         u"aib1ciid2\ni e\n1 f\nii e\n2 f"},
        {R"({\rtf1 a\chftn{\footnote\ftnalt e}b\chftn{\footnote f}c\chftn{\footnote\ftnalt e}})",
         u"a1b1c2\n1 e\n1 f\n2 e"},
        {R"({\rtf1\sectd\sftnnalc\saftnnruc\ftnstart26\aftnstart4 a\chftn{\footnote f}b\chftn{\footnote f})"
         R"(c\chftn{\footnote\ftnalt e}})",
         u"azbaacIV\nz f\naa f\nIV e"},
        {R"({\rtf1\ftnnchi a\chftn{\footnote f}\chftn{\footnote f}\chftn{\footnote f}\chftn{\footnote f})"
         R"(\chftn{\footnote f}})",
         u"a*\u2020\u2021\u00A7**\n* f\n\u2020 f\n\u2021 f\n\u00A7 f\n** f"},
        // Beyond a few letters, figures.
        {R"({\rtf1\ftnnalc\ftnstart105 a\chftn{\footnote f}})", u"a105\n105 f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readText(c.rtf), QString::fromUtf16(c.text)) << c.rtf;
}

// Notes in notes, as deep as a small file makes them: each note once, with its own mark,
// after the paragraph holding its mark. (The time this takes grows with the depth, not
// with its square: bench/rtf_reader_bench.cpp.)
TEST(RtfNotes, NotesNestedDeepShowEachOnceInOrder)
{
    for (const int depth : {3, 900}) {
        QByteArray rtf = "{\\rtf1 body";
        QStringList expected{"body1"};
        for (int n = 1; n <= depth; ++n) {
            rtf += "\\chftn{\\footnote\\chftn  n" + QByteArray::number(n);
            expected << QString::number(n) + " n" + QString::number(n) + (n < depth ? QString::number(n + 1) : QString());
        }
        rtf += QByteArray(depth, '}') + " end}";
        expected[0] += " end";
        EXPECT_EQ(readText(rtf), expected.join('\n')) << depth;
    }
}

// A long note with a change of format at every word keeps them all. (Its document is
// written in one edit block, as the body is; otherwise each insertion would lay the whole
// paragraph out again: bench/rtf_reader_bench.cpp.)
TEST(RtfNotes, ALongNoteKeepsEveryRun)
{
    QByteArray rtf = "{\\rtf1 body\\chftn{\\footnote\\chftn  ";
    QString expected = "body1\n1 ";
    for (int n = 0; n < 5000; ++n) {
        rtf += "{\\super " + QByteArray::number(n % 10) + "}w" + QByteArray::number(n) + ' ';
        expected += QString::number(n % 10) + 'w' + QString::number(n) + ' ';
    }
    rtf += "\\par}}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, &doc));
    EXPECT_EQ(textOf(doc).toStdString(), expected.toStdString());
    EXPECT_EQ(lookOfText(doc, "9w4999"), "<mixed: sup 12pt / 12pt>");
}

// However deep the groups, their text is read: past the depth the reader keeps formatting
// for, skipped groups end where they end, notes and pictures are read, hidden text stays
// hidden, and a group's formatting ends with it.
TEST(RtfReader, TextOfGroupsNestedDeepIsRead)
{
    const auto nested = [](int depth, const QByteArray& inner) {
        return "{\\rtf1 Start " + QByteArray(depth, '{') + inner + QByteArray(depth, '}') + " BodyAfterDeep.}";
    };
    const struct
    {
        QByteArray rtf;
        const char16_t* text;
    } cases[] = {
        {nested(1200, "before {\\*\\bkmkstart x} after {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}} after field "
                      "{\\b bold} {\\v hidden}plain"),
         u"Start before  after link after field bold plain BodyAfterDeep."},
        {nested(10000, "a\\chftn{\\footnote\\chftn  deep note}b"), u"Start a1b BodyAfterDeep.\n1 deep note"},
        {nested(3000, "{\\pict\\wmetafile8 0100}{{\\*\\shppict{\\pict\\emfblip 01}}}"),
         u"Start [рисунок][рисунок] BodyAfterDeep."},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(c.rtf, &doc));
        EXPECT_EQ(textOf(doc), QString::fromUtf16(c.text)) << c.rtf.mid(c.rtf.lastIndexOf('{'), 40).constData();
    }
    QTextDocument doc;
    readRtf(cases[0].rtf, &doc);
    EXPECT_EQ(lookOfText(doc, "bold"), "b 12pt");
    EXPECT_EQ(lookOfText(doc, "plain"), "12pt");
}

TEST(RtfHeaders, HeadersAndFootersStandOnceBeforeTheirSection)
{
    // Word: a first page's header and footer, running headers of left and right pages
    // alike, a page number field, and a second section with the running ones again.
    // LibreOffice: its page styles' copies (in the page style table) are not read.
    const struct
    {
        const char* file;
        const char16_t* text;
        const char16_t* body;
    } files[] = {
        {"word_headers.rtf",
         u"Вестник СПбГУ. Прикладная математика\n"
         u"2\n"
         u"Вестник СПбГУ. 2023. Т. 5, № 2. С. 10–20\n"
         u"© Авторы, 2023. Стр. 10\n"
         u"Заглавие статьи\nИванов И.И.\nТекст первого раздела.\n"
         u"Вестник СПбГУ. Прикладная математика\n"
         u"2\n"
         u"Второй раздел.",
         u"Заглавие статьи\nИванов И.И.\nТекст первого раздела.\nВторой раздел."},
        {"libreoffice_headers.rtf",
         u"Вестник науки. Бегущий колонтитул\n"
         u"Стр. 0\n"
         u"Вестник науки. 2023. Т. 5, № 2. С. 10-20\n"
         u"Подвал первой 1\n"
         u"Заглавие статьи\nИванов И.И.\nВторой абзац.",
         u"Заглавие статьи\nИванов И.И.\nВторой абзац."},
    };
    for (const auto& [file, text, body] : files) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(fixture(file), &doc)) << file;
        EXPECT_EQ(textOf(doc), QString::fromUtf16(text)) << file << "\n" << textOf(doc).toStdString();
        QTextDocument pasted;
        ASSERT_TRUE(readRtf(fixture(file), &pasted, Content::BodyText)) << file;
        EXPECT_EQ(textOf(pasted), QString::fromUtf16(body)) << file << "\n" << textOf(pasted).toStdString();
    }
    QTextDocument word;
    readRtf(fixture("word_headers.rtf"), &word);
    EXPECT_EQ(lookOfText(word, "Прикладная"), "i 12pt Times New Roman");

    const struct
    {
        QByteArray rtf;
        const char16_t* text;
    } cases[] = {
        // One text once in a section, header or footer; again in the next section.
        {R"({\rtf1\sectd{\headerl H\par}{\headerr H\par}{\footer F}{\footerf H}a\sect\sectd{\header H}b})",
         u"H\nF\na\nH\nb"},
        // A blank header shows nothing; one written after the text has begun still goes
        // before its paragraph.
        {R"({\rtf1{\header\pard\par}a\par b{\*\footer f}c})", u"a\nf\nbc"},
        // A header in a note, in a text box or in another header is skipped.
        {R"({\rtf1 a\chftn{\footnote\chftn  n{\header x}}b{\shp{\*\shpinst{\shptxt t{\footerf y}}}}\par)"
         R"( c{\header{\headerf z}w}})",
         u"t\na1b\n1 n\nw\nc"},
        // A header's own text box and picture.
        {"{\\rtf1{\\header h{\\shp{\\*\\shpinst{\\shptxt box}}}{\\pict\\pngblip " + redPng(4, 3).toHex()
             + "}\\par}body}",
         u"box\nh\uFFFC\nbody"},
    };
    for (const auto& [rtf, text] : cases) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(rtf, &doc));
        EXPECT_EQ(textOf(doc), QString::fromUtf16(text)) << rtf.toStdString();
    }
}
