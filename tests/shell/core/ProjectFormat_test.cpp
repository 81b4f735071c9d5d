/*
 * Checks the project file codec: records framed by the bytes 0x10 to 0x13, the magic that marks a
 * journal or a book, labels stored in cp1251 with framing bytes blanked, the repairs made to RTF
 * content, the small parsing helpers, and how the reader copes with damaged files. Writers append
 * whole records to a byte array; parseProject turns a file back into records, diagnostics and a
 * stop offset, and damageSummary condenses that result into report lines. The round-trip test ties
 * writing and reading together: writing what was read gives the same bytes.
 */
#include "shell/core/ProjectFormat.h"

#include "platform/core/CodePages.h"

#include <gtest/gtest.h>

using namespace bw::project;

namespace {

// Framing bytes spelled out, so the expected files below read independently of the code.
const QByteArray S("\x10");  // record start
const QByteArray C("\x11");  // content start
const QByteArray E("\x12");  // record end
const QByteArray F("\x13");  // field end

// Encodes text as the writer stores labels and paths, so the expected bytes can be built from
// readable strings.
QByteArray cp1251(const QString& text)
{
    return bw::cp::toCp1251Bytes(text);
}

// A record framed by hand: tag, fields each preceded by 0x13, content.
QByteArray record(const char* tag, const QList<QByteArray>& fields, const QByteArray& content = {})
{
    // Unlike the writers, this makes any tag and any number of fields; for example record("d",
    // {"x"}) gives S, "d", F, "x", C, E.
    QByteArray out = S + tag;
    for (const QByteArray& f : fields)
        out += F + f;
    return out + C + content + E;
}

QByteArray rtfEnd(const QByteArray& end)
{
    // A fixed header with a font table (font 0, charset 204), so the repair cases differ only in
    // the tail passed in.
    return QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\\pard ") + end;
}

}  // namespace

TEST(ProjectFormat, CodePageImageOfALabel)
{
    const struct
    {
        const char* stored;
        const char* label;
        bool image;
    } cases[] = {
        {"?-частицы и ???", "α-частицы и β≥γ", true},
        {"Что такое ?-распад?", "Что такое β-распад?", true},
        {"Кто виноват?", "Кто виноват?", false},         // nothing was lost
        {"??", "β", false},                              // another text
        {"Распад ?", "β-распад", false},                 // a label of its own
        {"?-частицы", "α-частицы и β", false},           // a part only
        {"Конец строки ?", "Конец строки \x13α", false}, // the writer blanks the control byte
        {"Конец строки  ?", "Конец строки \x13α", true},
    };
    // A stored text is an image of the label only when it equals the whole label with every
    // character cp1251 cannot hold turned into "?" and at least one was turned; partial matches,
    // other texts and labels that lose nothing give false, and a control byte in the label must
    // appear blanked to a space.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(isCodePageImage(QString::fromUtf8(c.stored), QString::fromUtf8(c.label)), c.image);
    }
}

TEST(ProjectFormat, MagicAndKind)
{
    // Any kind other than "журнал", the empty kind included, writes the book magic.
    EXPECT_EQ(magicFor(QStringLiteral("журнал")), QByteArray("{kiv1}"));
    EXPECT_EQ(magicFor(QStringLiteral("книга")), QByteArray("{kiv2}"));
    EXPECT_EQ(magicFor(QString()), QByteArray("{kiv2}"));
    EXPECT_EQ(kindFromMagic("{kiv1}"), QStringLiteral("журнал"));
    EXPECT_EQ(kindFromMagic("{kiv2}"), QStringLiteral("книга"));
    // Only the two known magics map back to a kind; any other gives an empty one.
    EXPECT_EQ(kindFromMagic("{kiv3}"), QString());
}

TEST(ProjectFormat, ExactBytesOfRecords)
{
    QByteArray file = magicFor(QStringLiteral("журнал"));
    writeTitleSection(file, QStringLiteral("RUS"), 1);
    // writeTitleSection appends after the magic already in file; the title record holds the
    // language and the page count as fields and has no content.
    EXPECT_EQ(file, QByteArray("{kiv1}") + S + "j" + F + "RUS" + F + "1" + C + E);  // an empty journal

    QByteArray out;
    writeArticleSection(out, QStringLiteral("ENG"));
    EXPECT_EQ(out, S + "a" + F + "ENG" + C + E);

    out.clear();
    // Node fields go in the order level, image, place index, flag, text; the text is stored in
    // cp1251.
    writeNodeRecord(out, {0, 3, 120, 0, QStringLiteral("Фамилия"), {}});
    EXPECT_EQ(out, S + "n" + F + "0" + F + "3" + F + "120" + F + "0" + F + cp1251(QStringLiteral("Фамилия")) + C + E);

    out.clear();
    writeNodeRecord(out, {1, 4, 1, 1, QStringLiteral("нет данных"), QByteArray("{\\rtf1 x\x12y}")});
    // A 0x12 inside content would end the record early, so the writer turns it into a space.
    EXPECT_EQ(out, S + "n" + F + "1" + F + "4" + F + "1" + F + "1" + F + cp1251(QStringLiteral("нет данных")) + C
                       + "{\\rtf1 x y}" + E);

    out.clear();
    // A negative number keeps its minus sign, and an empty text still leaves its field before the
    // content start.
    writeNodeRecord(out, {-2, 0, 0, 0, QString(), {}});  // numbers are signed decimals
    EXPECT_EQ(out, S + "n" + F + "-2" + F + "0" + F + "0" + F + "0" + F + C + E);

    out.clear();
    writeSourceRecord(out, QStringLiteral("/home/u/статья.rtf"));
    EXPECT_EQ(out, S + "d" + F + cp1251(QStringLiteral("/home/u/статья.rtf")) + C + E);

    // A language or a path with control bytes (read from a damaged file, or an odd file
    // name) cannot break the frames: they are blanked like a node's text.
    out.clear();
    writeTitleSection(out, QStringLiteral("R\x11U\x12"), 1);
    writeArticleSection(out, QString::fromLatin1("E\x13N\0", 4));
    writeSourceRecord(out, QStringLiteral("/tmp/a\x10" "b.rtf"));
    EXPECT_EQ(out, S + "j" + F + "R U " + F + "1" + C + E + S + "a" + F + "E N " + C + E + S + "d" + F + "/tmp/a b.rtf" + C + E);
}

TEST(ProjectFormat, NodeTextKeepsLineFeedAndBlanksControlBytes)
{
    QByteArray out;
    // The line feed survives, while 0x13, 0x10, 0x11, 0x12 and NUL each become a space.
    writeNodeRecord(out, {0, 3, 5, 0, QStringLiteral("a\nb\x13" "c\x10" "d\x11" "e\x12" "f") + QChar(0) + "g", {}});
    EXPECT_EQ(out, S + "n" + F + "0" + F + "3" + F + "5" + F + "0" + F + "a\nb c d e f g" + C + E);

    // Only NUL and 0x10 to 0x13 are blanked; 0x0F and 0x14, just outside that range, stay as they
    // are.
    EXPECT_EQ(cleanNodeText(QByteArray("x\x13y\n\x0f\x14", 6)), QByteArray("x y\n\x0f\x14"));
    EXPECT_EQ(cleanNodeText(QByteArray("\0\x10\x11\x12\x13", 5)), QByteArray("     "));
    // The QString overload works on characters, so U+0113, whose low byte is 0x13, is kept while
    // U+0013 is blanked.
    EXPECT_EQ(cleanNodeText(QString::fromUtf16(u"Ё\u0013\u0113\n")), QString::fromUtf16(u"Ё \u0113\n"));
    QByteArray stream("{\\rtf\x10}\r\n", 9);
    // cleanStream blanks framing bytes in the content in place and leaves the CR LF alone.
    cleanStream(stream);
    EXPECT_EQ(stream, QByteArray("{\\rtf }\r\n"));
}

TEST(ProjectFormat, FixRtfTail)
{
    // The replacement tail: font 1, size 18, a line break, then the closing \par and brace.
    const QByteArray fixedEnd = "\\f1\\fs18 \r\n\\par }\r\n";
    const struct
    {
        const char* name;
        QByteArray content;
        QByteArray expected;  // empty: unchanged
    } cases[] = {
        {"blank and one letter", rtfEnd("Text\\f0\\fs20 x\\par }\r\n"), rtfEnd("Text") + fixedEnd},
        {"without a size", rtfEnd("Text\\f0 x\\par }\r\n"), rtfEnd("Text") + fixedEnd},
        {"hex character", rtfEnd("Text\\f2\\fs24\\'e0\\par }\r\n"), rtfEnd("Text") + fixedEnd},
        {"line break before par", rtfEnd("Text\\f0\\fs20 x\r\n\\par }\r\n"), rtfEnd("Text") + fixedEnd},
        {"two letters stay", rtfEnd("Text\\f0\\fs20 xy\\par }\r\n"), {}},
        {"no font switch", rtfEnd("Text\\fs20 x\\par }\r\n"), {}},
        {"match not in the last 30 bytes", rtfEnd("\\f0\\fs20 x\\par }") + "0123456789012345678901234567", {}},
        {"exactly 30 bytes", QByteArray("abcdefghijklmn\\f0\\fs20 x\\par }"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content = c.content;
        // fixRtfTail reports whether it changed the content; an empty expected marks cases that
        // must return false and keep the bytes as given.
        const bool changed = fixRtfTail(content);
        EXPECT_EQ(changed, !c.expected.isEmpty());
        EXPECT_EQ(content, c.expected.isEmpty() ? c.content : c.expected);
    }
}

TEST(ProjectFormat, TailRepairSkipsPagesAndNumberFields)
{
    const struct
    {
        bool hasParent;
        const char16_t* parent;
        bool applies;
    } cases[] = {
        {true, u"Страницы", false},
        {true, u"Номер", false},
        {true, u"Номер выпуска", false},
        {true, u"Страницы ", true},
        {true, u"номер", true},
        {true, u"Аннотация (RUS)", true},
        {false, u"", false},
    };
    // A tail that the repair does change when it applies, so comparing with the original tells
    // whether it ran.
    const QByteArray original = rtfEnd("12-19\\f0\\fs20 x\\par }\r\n");
    for (const auto& c : cases) {
        const QString parent = QString::fromUtf16(c.parent);
        SCOPED_TRACE(parent.toStdString());
        // Parent "Страницы" is exempt only when exact, "Номер" and "Номер выпуска" are exempt, the
        // comparison is case-sensitive, and a node with no parent is exempt too.
        EXPECT_EQ(tailFixApplies(c.hasParent, parent), c.applies);
        QByteArray content = original;
        prepareContent(content, false, tailFixApplies(c.hasParent, parent));
        EXPECT_EQ(content == original, !c.applies);
    }

    QByteArray content = QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset0 A;}}\x13 abcdefghijklmnopq\\f0 x\\par }\r\n");
    // With the second argument true the same call also sets font 0 to charset 204 and blanks the
    // 0x13, besides replacing the tail.
    prepareContent(content, true, true);
    EXPECT_EQ(content, QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset204 A;}}  abcdefghijklmnopq\\f1\\fs18 \r\n\\par }\r\n"));
    QByteArray empty;
    // Empty content stays empty, whatever repairs are asked for.
    prepareContent(empty, true, true);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(ProjectFormat, FixRtfCharset)
{
    const struct
    {
        const char* name;
        QByteArray content;
        QByteArray expected;  // empty: unchanged
    } cases[] = {
        {"font 0 with charset 0", "{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}text}",
         "{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}text}"},
        {"no enclosing brace", "\\f0\\fcharset0 x", "\\f0\\fcharset204 x"},
        {"first entry is font 1", "{\\rtf1{\\fonttbl{\\f1\\fcharset0 A;}{\\f0\\fcharset0 B;}}}", {}},
        {"font 10 is not font 0", "{\\rtf1{\\fonttbl{\\f10\\fcharset0 A;}}}", {}},
        {"only the font table is searched", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 A;}}{\\f0\\fcharset0 x}}", {}},
        {"already Cyrillic", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 A;}}}", {}},
        {"charset at the very start", "fcharset0{\\f0\\}", {}},
        {"empty", "", {}},
    };
    // Only the first entry of the font table is changed, and only when it is font 0 with charset
    // 0; font 10, a font 0 outside the table, a charset already 204 and a charset with no font
    // before it are left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content = c.content;
        EXPECT_EQ(fixRtfCharset(content), !c.expected.isEmpty());
        EXPECT_EQ(content, c.expected.isEmpty() ? c.content : c.expected);
    }
}

TEST(ProjectFormat, FindByteSplitFieldsAndNumbers)
{
    const QByteArray data("ab\x13" "cb", 5);
    const struct
    {
        qsizetype start;
        char byte;
        qsizetype result;
    } finds[] = {{0, 'a', 1}, {0, 'b', 2}, {2, 'b', 5}, {5, 'b', 0}, {-1, 'a', 0}, {0, 'z', 0}, {99, 'a', 0}};
    // findByte gives the 1-based position of the first match at or after the 0-based start, or 0
    // when there is none or start is out of range; from start 2 it skips the "b" at index 1 and
    // finds the one at index 4, reported as 5.
    for (const auto& f : finds)
        EXPECT_EQ(findByte(data, f.start, f.byte), f.result) << f.start << f.byte;

    const struct
    {
        QByteArray header;
        QList<QByteArray> fields;
    } splits[] = {
        {F, {""}},
        {"a" + F + "b" + F, {"a", "b"}},
        {"a" + F + "tail", {"a"}},
        {"", {}},
        {"1" + F + "2" + F + "3" + F + "4" + F + "5" + F + "6" + F + "7" + F + "8" + F + "9" + F + "10" + F,
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    // Each 0x13 closes a field, so text after the last one is dropped, an empty header yields no
    // fields, and at most eight fields are kept: ten in gives the first eight.
    for (const auto& s : splits)
        EXPECT_EQ(splitFields(s.header), s.fields) << s.header.toStdString();

    const struct
    {
        const char* text;
        int value;
    } numbers[] = {{"0", 0},         {"42", 42},         {"-7", -7},         {"+7", 7},       {"", -1},
                   {"-", -1},        {" 1", -1},         {"1x", -1},         {"0x10", -1},    {"2147483647", 2147483647},
                   {"2147483648", -1}, {"-2147483648", -2147483647 - 1}, {"99999999999999999999", -1}};
    // Only a whole signed decimal within int range, with an optional + or -, is read; a leading
    // space, a hex prefix, trailing letters, an empty text or an overflow give the default.
    for (const auto& n : numbers)
        EXPECT_EQ(toIntDef(n.text, -1), n.value) << n.text;
}

TEST(ProjectFormat, ReadsWhatItWrites)
{
    QByteArray file = magicFor(QStringLiteral("журнал"));
    writeTitleSection(file, QStringLiteral("RUS"), 2);
    const NodeRecord nodes[] = {
        {0, 3, 10, 0, QStringLiteral("Название (RUS)"), {}},
        {1, 4, 1, 1, QStringLiteral("Строка\nс переводом"), QByteArray("{\\rtf1 \\'e0}\r\n")},
        {2, 4, 1, 1, QStringLiteral("Глубже"), QByteArray("x")},
    };
    for (const NodeRecord& n : nodes)
        writeNodeRecord(file, n);
    writeArticleSection(file, QStringLiteral("RUS"));
    writeNodeRecord(file, {0, 3, 300, 0, QStringLiteral("Раздел"), {}});
    writeSourceRecord(file, QStringLiteral("/tmp/исходник.pdf"));

    const ParsedProject project = parseProject(file);
    ASSERT_TRUE(project.readable);
    EXPECT_EQ(project.kind, QStringLiteral("журнал"));
    EXPECT_TRUE(project.diagnostics.isEmpty());
    // -1 means the reader went through to the end of the file.
    EXPECT_EQ(project.stoppedAt, -1);
    ASSERT_EQ(project.records.size(), 7);
    EXPECT_EQ(project.records[0].kind, RecordKind::TitleSection);
    EXPECT_EQ(project.records[0].language, QStringLiteral("RUS"));
    EXPECT_EQ(project.records[0].pageCount, 2);
    // 6 is just past the six-byte magic, where the title record starts.
    EXPECT_EQ(project.records[0].offset, 6);
    for (int i = 0; i < 3; ++i) {
        const NodeRecord& n = project.records[1 + i].node;
        EXPECT_EQ(project.records[1 + i].kind, RecordKind::Node);
        EXPECT_EQ(n.level, nodes[i].level);
        EXPECT_EQ(n.image, nodes[i].image);
        EXPECT_EQ(n.placeIndex, nodes[i].placeIndex);
        EXPECT_EQ(n.flagInfo, nodes[i].flagInfo);
        EXPECT_EQ(n.text, nodes[i].text);
        EXPECT_EQ(n.content, nodes[i].content);
    }
    EXPECT_EQ(project.records[4].kind, RecordKind::ArticleSection);
    EXPECT_EQ(project.records[5].node.text, QStringLiteral("Раздел"));
    EXPECT_EQ(project.records[6].kind, RecordKind::SourceDocument);
    EXPECT_EQ(project.records[6].path, QStringLiteral("/tmp/исходник.pdf"));

    // Writing the records read gives the same bytes again.
    QByteArray again = magicFor(project.kind);
    for (const ParsedRecord& r : project.records) {
        switch (r.kind) {
        case RecordKind::TitleSection: writeTitleSection(again, r.language, r.pageCount); break;
        case RecordKind::ArticleSection: writeArticleSection(again, r.language); break;
        case RecordKind::Node: writeNodeRecord(again, r.node); break;
        case RecordKind::SourceDocument: writeSourceRecord(again, r.path); break;
        }
    }
    EXPECT_EQ(again, file);
}

TEST(ProjectFormat, BadNodeRecordsAreReportedAndSkipped)
{
    const QByteArray good = record("n", {"0", "3", "10", "0", cp1251(QStringLiteral("Поле"))});
    const struct
    {
        const char* name;
        QByteArray node;
        const char* detail;
    } cases[] = {
        {"four fields", record("n", {"0", "3", "10", "0"}), "(Open_NODE: cnt<5)"},
        {"only the tag", S + "n" + C + E, "(Open_NODE: cnt<5)"},
        {"level not a number", record("n", {"x", "3", "10", "0", "t"}), "(Open_NODE: Level<0)"},
        {"negative level", record("n", {"-1", "3", "10", "0", "t"}), "(Open_NODE: Level<0)"},
        {"huge level", record("n", {"99999999999", "3", "10", "0", "t"}), "(Open_NODE: Level<0)"},
        {"negative image", record("n", {"0", "-2", "10", "0", "t"}), "(Open_NODE: Image<0)"},
        {"bad PlaceIndex", record("n", {"0", "3", "", "0", "t"}), "(Open_NODE: PlaceIndex<0)"},
        {"bad FlagInfo", record("n", {"0", "3", "10", "1.5", "t"}), "(Open_NODE: FlagInfo<0)"},
        {"first failing check wins", record("n", {"-1", "-1", "-1", "-1", "t"}), "(Open_NODE: Level<0)"},
        {"level above 4", record("n", {"5", "4", "1", "1", "t"}), "(Open_NODE: Level>4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each bad node sits between a title and a good node; it must yield exactly one
        // diagnostic, pointing at its own index and byte offset, while the good node after it is
        // still read.
        const QByteArray file = "{kiv2}" + record("j", {"RUS", "1"}) + c.node + good;
        const ParsedProject project = parseProject(file);
        EXPECT_EQ(project.kind, QStringLiteral("книга"));
        ASSERT_EQ(project.diagnostics.size(), 1);
        EXPECT_EQ(project.diagnostics[0].detail, QString::fromLatin1(c.detail));
        // The title record is index 0, so the bad node is index 1.
        EXPECT_EQ(project.diagnostics[0].recordIndex, 1);
        EXPECT_EQ(project.diagnostics[0].offset, file.indexOf(c.node));
        ASSERT_EQ(project.records.size(), 2);  // reading goes on with the next record
        EXPECT_EQ(project.records[1].node.text, QStringLiteral("Поле"));
    }
    // The error text is the path, a space, the message, a line feed and the detail.
    EXPECT_EQ(formatErrorText(QStringLiteral("/p/a.kiv"), QStringLiteral("(Open_NODE: cnt<5)")),
              QStringLiteral("/p/a.kiv Ошибка формата файла\n(Open_NODE: cnt<5)"));
}

TEST(ProjectFormat, ReaderSurvivesOddFiles)
{
    const QByteArray title = record("j", {"ENG", "3"});
    const QByteArray node = record("n", {"2", "4", "1", "1", "v"}, "rtf");
    const struct
    {
        const char* name;
        QByteArray file;
        // stoppedAt is the offset of a record the reader could not place, or -1 when it reached
        // the end, truncation included.
        QString kind;
        int records;
        int diagnostics;
        qsizetype stoppedAt;
    } cases[] = {
        {"unknown magic", "{xyz9}" + title + node, QString(), 2, 0, -1},
        {"bytes between records", "{kiv1}garbage" + title + "\r\n\x12\x11" + node + "tail", QStringLiteral("журнал"), 2, 0, -1},
        {"unknown tag stops", "{kiv1}" + title + record("x", {"1"}) + node, QStringLiteral("журнал"), 1, 0, 6 + title.size()},
        {"empty header stops", "{kiv1}" + title + S + C + E + node, QStringLiteral("журнал"), 1, 0, 6 + title.size()},
        {"truncated content", "{kiv1}" + title + node.left(node.size() - 1), QStringLiteral("журнал"), 1, 0, -1},
        {"truncated header", "{kiv1}" + title + node.left(6), QStringLiteral("журнал"), 1, 0, -1},
        {"record start as last byte", "{kiv1}" + title + S, QStringLiteral("журнал"), 1, 0, -1},
        {"magic only", "{kiv1}", QStringLiteral("журнал"), 0, 0, -1},
        {"nine fields", "{kiv1}" + record("n", {"0", "3", "1", "0", "t", "6", "7", "8", "9"}), QStringLiteral("журнал"), 1, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedProject project = parseProject(c.file);
        // None of these files is unreadable: unknown magic only empties the kind, loose bytes are
        // skipped, and truncated records are dropped with no diagnostic.
        EXPECT_TRUE(project.readable);
        EXPECT_EQ(project.kind, c.kind);
        EXPECT_EQ(project.records.size(), c.records);
        EXPECT_EQ(project.diagnostics.size(), c.diagnostics);
        EXPECT_EQ(project.stoppedAt, c.stoppedAt);
    }

    // Fields past the fifth are ignored, and the fifth is still read as the text.
    const ParsedProject nine = parseProject("{kiv1}" + record("n", {"0", "3", "1", "0", "t", "6", "7", "8", "9"}));
    ASSERT_EQ(nine.records.size(), 1);
    EXPECT_EQ(nine.records[0].node.text, QStringLiteral("t"));

    // A title with no fields gets an empty language and page count 0; a count that is not a number
    // also reads as 0.
    const ParsedProject bare = parseProject("{kiv1}" + S + "j" + C + E + record("j", {"RUS", "many"}));
    ASSERT_EQ(bare.records.size(), 2);
    EXPECT_EQ(bare.records[0].language, QString());
    EXPECT_EQ(bare.records[0].pageCount, 0);
    EXPECT_EQ(bare.records[1].pageCount, 0);  // not a number

    // Each of these is shorter than the six-byte magic, so none is readable; they give an error
    // text and no records.
    for (const QByteArray& shortFile : {QByteArray(), QByteArray("{kiv1"), QByteArray("\x10n\x11\x12")}) {
        const ParsedProject project = parseProject(shortFile);
        EXPECT_FALSE(project.readable);
        EXPECT_FALSE(project.error.isEmpty());
        EXPECT_TRUE(project.records.isEmpty());
    }
}

TEST(ProjectFormat, NextRecordFramesBytes)
{
    const QByteArray data = "xx" + S + "n" + F + "a" + C + "body" + S + E + S + "d" + C + E;
    qsizetype scan = 0;
    const auto first = nextRecord(data, scan);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->offset, 2);
    EXPECT_EQ(first->header, "n" + F + "a");
    // The content runs to the first 0x12, so the 0x10 inside it belongs to the content.
    EXPECT_EQ(first->content, "body" + S);  // the content runs to the first 0x12
    // The scan ends just past the 0x12: 2 loose bytes, the start byte, 3 header bytes, the content
    // start, 5 content bytes and the end byte.
    EXPECT_EQ(scan, 2 + 1 + 3 + 1 + 5 + 1);
    const auto second = nextRecord(data, scan);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->header, QByteArray("d"));
    EXPECT_TRUE(second->content.isEmpty());
    // No start byte is left after the second record, so no record is returned.
    EXPECT_FALSE(nextRecord(data, scan));

    const RecordParse source = parseRecord(*second);
    EXPECT_EQ(source.status, RecordParse::Status::Ok);
    EXPECT_EQ(source.record.kind, RecordKind::SourceDocument);
    // A default RawRecord has an empty header, which stops reading, as the empty-header file did
    // in parseProject.
    EXPECT_EQ(parseRecord(RawRecord{}).status, RecordParse::Status::Stop);
}

TEST(ProjectFormat, DamageIsSummedUpInOneReport)
{
    const QByteArray magic = "{kiv1}";
    const QByteArray title = record("j", {"RUS", "4"});
    const QByteArray article = record("a", {"RUS"});
    const QByteArray node = record("n", {"0", "3", "10", "0", "v"}, "{\\rtf1 x}");
    // The title's page count of 4 covers the title and three articles, so a file with fewer
    // article sections reports how many were read out of 3.
    const QByteArray sound = magic + title + node + (article + node + node).repeated(3);
    // Copies the bytes and xors one of them with bit; 0x10 turns a start byte into 0 and an end
    // byte 0x12 into 0x02, erasing a frame.
    auto flipped = [](QByteArray bytes, qsizetype at, char bit) {
        bytes[at] = char(bytes[at] ^ bit);
        return bytes;
    };
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    // Ten thousand two-field nodes, each of them failing the field count check.
    QByteArray flood = magic + record("j", {"RUS", "1"});
    for (int i = 0; i < 10000; ++i)
        flood += record("n", {"0", "3"});

    const struct
    {
        const char* name;
        QByteArray file;
        QStringList damage;
    } cases[] = {
        {"sound", sound, {}},
        {"cut after the first article", magic + title + node + article + node + node, {"Прочитано статей: 1 из 3."}},
        {"cut inside a record",
         magic + title + node + article + node.left(7),
         {"Пропущено байтов вне записей: 7", "Прочитано статей: 1 из 3."}},
        {"a flipped bit in the magic", flipped(sound, 2, 0x01), {"Файл не начинается с заголовка файла проекта."}},
        {"a record end lost to a flipped bit",
         flipped(sound, magic.size() + title.size() + node.size() - 1, 0x10),
         {"Записей с нарушенными границами: 1", "Прочитано статей: 2 из 3."}},
        {"a record start lost to a flipped bit",
         flipped(sound, magic.size() + title.size() + node.size(), 0x10),
         {"Пропущено байтов вне записей: 8", "Прочитано статей: 2 из 3."}},
        {"an unknown tag",
         magic + title + node + article + record("x", {}) + node,
         {QStringLiteral("Чтение остановлено на неизвестной записи (байт %1), остаток файла не прочитан.")
              .arg(magic.size() + title.size() + node.size() + article.size()),
          "Прочитано статей: 1 из 3."}},
        {"a picture",
         png,
         {"Файл не начинается с заголовка файла проекта.", "Первая запись файла - не запись титула.",
          "Пропущено байтов вне записей: 27"}},
        {"a flood of bad records",
         flood,
         {"Пропущено неверных записей: 10000", "    (Open_NODE: cnt<5) - 10000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case yields its own list of report lines: a dropped article section lowers the
        // "read of 3" count, a truncated tail counts as bytes outside records, an erased start
        // byte makes the whole 8-byte article record loose bytes, an unknown tag names its byte
        // offset, a non-project file gets three lines, and ten thousand bad records fold into one
        // count plus one line per detail.
        EXPECT_EQ(damageSummary(parseProject(c.file)), c.damage);
    }
}
