// The month node count without widgets: reading a delivered file's head, verifying its
// operator card, and walking a month's folder.
#include "export/core/MonthTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace bw;

namespace {

// BW_FIXTURES must expand to a string literal, since it is pasted beside "/month/" inside
// QStringLiteral.
QString Fixture(const QString& name)
{
    return QStringLiteral(BW_FIXTURES "/month/") + name;
}

QString Card(const QString& date, const QString& count, const QString& sum)
{
    // Each argument goes in verbatim, so empty or malformed values reach VerifyAnsiHead unchanged,
    // with the CR LF separators a delivered head carries.
    return QStringLiteral("<opercard>\r\n<date>%1</date>\r\n<cntnode>%2</cntnode>\r\n<cs>%3</cs>\r\n</opercard>")
        .arg(date, count, sum);
}

// Puts a fixture into root/journal/issue under the given file name (empty: the folder only).
void Place(const QString& root, const QString& journal, const QString& issue, const QString& fixture,
           const QString& fileName)
{
    const QString folder = root + QLatin1Char('/') + journal + QLatin1Char('/') + issue;
    // ASSERT_TRUE in a void helper returns from the helper only, so the calling test goes on and
    // its later expectations report the damage.
    ASSERT_TRUE(QDir().mkpath(folder));
    // With an empty fixture only the issue folder exists, which CountMonthNodes then reports as a
    // missing file.
    if (!fixture.isEmpty())
        ASSERT_TRUE(QFile::copy(Fixture(fixture), folder + QLatin1Char('/') + fileName));
}

// The usual name: journal_issue_ansi.xml.
void PlaceIssue(const QString& root, const QString& journal, const QString& issue, const QString& fixture)
{
    // For journal "1234-5678" and issue "2009_10_1" this writes
    // 1234-5678/2009_10_1/1234-5678_2009_10_1_ansi.xml.
    Place(root, journal, issue, fixture, journal + QLatin1Char('_') + issue + QStringLiteral("_ansi.xml"));
}

}  // namespace

TEST(MonthToolText, ParseIntegerReadsDecimalIntegersOnly)
{
    // Leading blanks and a sign are accepted; trailing blanks, letters, a lone sign, blank or
    // empty text and values past either end of int give nullopt. The last row is the kind of text
    // a search gets when it runs past an element's end.
    const struct { const char* text; std::optional<int> value; } cases[] = {
        {"250", 250},
        {"0", 0},
        {"007", 7},
        {"  42", 42},
        {"-12", -12},
        {"+5", 5},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"12 ", std::nullopt},
        {"1a", std::nullopt},
        {"12\r\n<cs>", std::nullopt},
    };
    // The text is quoted in the failure message so leading or trailing blanks show.
    for (const auto& c : cases)
        EXPECT_EQ(ParseInteger(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

TEST(MonthToolText, RespellIssnAddsOrRemovesTheHyphen)
{
    // The hyphen after the fourth character is removed when present and inserted when absent; a
    // trailing X is kept as a character like any digit.
    EXPECT_EQ(RespellIssn(QStringLiteral("1234-5678")), QStringLiteral("12345678"));
    EXPECT_EQ(RespellIssn(QStringLiteral("12345678")), QStringLiteral("1234-5678"));
    EXPECT_EQ(RespellIssn(QStringLiteral("9999123X")), QStringLiteral("9999-123X"));
}

TEST(MonthToolText, VerifyAnsiHeadRecountsTheNodesFromTheControlSum)
{
    using V = MonthFileVerdict;
    // The sums fit recount = cs − 1000000 − (A + B + A×B) − M×D − count is zero. A is the tens
    // digits of seconds, minutes and hours, and B the units digits of hours, minutes and seconds:
    // 12:34:56 gives A = 531 and B = 246, so 1131698 − 1000000 − 131403 − 45 = 250. Element names
    // match case-sensitively. For a failed month such as "ab", badText is that piece of the date.
    const struct { QString head; V::Kind kind; int count; qint64 recount; QString bad; } cases[] = {
        // A = 531, B = 246, A + B + A x B = 131403, M x D = 45.
        {Card("2009-03-15_12:34:56", "250", "1131698"), V::Counted, 250, 250, {}},
        // A = 001, B = 459.
        {Card("2009-03-15_14:05:09", "120", "1001084"), V::Counted, 120, 120, {}},
        {Card("2010-01-01_00:00:00", "0", "1000001"), V::Counted, 0, 0, {}},
        // One node more in the sum than on the card.
        {Card("2009-03-15_14:05:09", "120", "1001085"), V::Mismatch, 120, 121, {}},
        // A date cut short: position 19 gives nothing, so A = 001 and B = 45.
        {Card("2009-03-15_14:05:0", "120", QString::number(1 + 45 + 1 * 45 + 45 + 120 + 1000000)),
         V::Counted, 120, 120, {}},
        // The elements may stand in any order and among other text.
        {QStringLiteral("x<cs>1001084</cs><cntnode>120</cntnode> <date>2009-03-15_14:05:09</date>"),
         V::Counted, 120, 120, {}},
        // Missing openings: the file is passed over.
        {QStringLiteral("<date>2009-03-15_14:05:09</date><cntnode>120</cntnode>"), V::PassedOver, 0, 0, {}},
        {QStringLiteral("<date>2009-03-15_14:05:09</date><cs>1001084</cs>"), V::PassedOver, 0, 0, {}},
        {QStringLiteral("<cntnode>120</cntnode><cs>1001084</cs>"), V::PassedOver, 0, 0, {}},
        {QStringLiteral("<DATE>2009-03-15_14:05:09</DATE><cntNode>120</cntNode><cs>1001084</cs>"), V::PassedOver,
         0, 0, {}},
        {QString(), V::PassedOver, 0, 0, {}},
        // Numbers that are not integers stop with the text that failed.
        {Card("2009-03-15_14:05:09", "", "1001084"), V::NotAnInteger, 0, 0, QString()},
        {Card("2009-03-15_14:05:09", "12O", "1001084"), V::NotAnInteger, 0, 0, QStringLiteral("12O")},
        {Card("2009-03-15_14:05:09", "120", "x"), V::NotAnInteger, 0, 0, QStringLiteral("x")},
        {Card("", "120", "1001084"), V::NotAnInteger, 0, 0, QString()},
        {Card("2009-03-15", "120", "1001084"), V::NotAnInteger, 0, 0, QString()},
        {Card("2009-ab-15_14:05:09", "120", "1001084"), V::NotAnInteger, 0, 0, QStringLiteral("ab")},
        // A closing tag that does not follow its opening gives the empty text.
        {QStringLiteral("</cs><date>2009-03-15_14:05:09</date><cntnode>120</cntnode><cs>1001084"), V::NotAnInteger,
         0, 0, QString()},
        {QStringLiteral("<cs>1001084</cs><cntnode>120</cntnode><date>2009-03-15_14:05:09"), V::NotAnInteger, 0, 0,
         QString()},
    };
    // nodeCount and recount are checked only for Counted and Mismatch, and badText only for
    // NotAnInteger; the other fields are not set out for other kinds.
    for (const auto& c : cases) {
        const MonthFileVerdict v = VerifyAnsiHead(c.head);
        // The head is traced as a std::string so a failure names the card that caused it.
        SCOPED_TRACE(c.head.toStdString());
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind == V::Counted || c.kind == V::Mismatch) {
            EXPECT_EQ(v.nodeCount, c.count);
            EXPECT_EQ(v.recount, c.recount);
        }
        if (c.kind == V::NotAnInteger)
            EXPECT_EQ(v.badText, c.bad);
    }
}

TEST(MonthToolText, ExtremeSumsDoNotOverflow)
{
    // For 2010-12-31_23:59:59, A = 552, B = 399 and M×D = 12×31 = 372. Subtracting these from the
    // lowest int leaves a value below int's range, so the recount must be held in qint64, and the
    // expectation is computed in 64 bits too.
    const MonthFileVerdict low = VerifyAnsiHead(Card("2010-12-31_23:59:59", "0", "-2147483648"));
    EXPECT_EQ(low.kind, MonthFileVerdict::Mismatch);
    EXPECT_EQ(low.recount, qint64(-2147483648LL) - 1000000 - (552 + 399 + 552 * 399) - 12 * 31);
}

TEST(MonthToolFiles, ReadAnsiHeadReadsTheFirst1000BytesAsWindows1251)
{
    // valid_120.xml ends within the first 1000 bytes, so the whole file comes back, closing tag
    // and final CR LF included.
    const QString head = ReadAnsiHead(Fixture(QStringLiteral("valid_120.xml")));
    EXPECT_TRUE(head.contains(QStringLiteral("<operator>Иванова Е.П.</operator>")));
    EXPECT_TRUE(head.endsWith(QStringLiteral("</journals>\r\n")));

    // This card lies past byte 1000. Windows-1251 has one byte per character, so the head is
    // exactly 1000 characters, holds no <date> and is passed over.
    const QString late = ReadAnsiHead(Fixture(QStringLiteral("card_too_late.xml")));
    EXPECT_EQ(late.size(), 1000);
    EXPECT_FALSE(late.contains(QStringLiteral("<date>")));
    EXPECT_EQ(VerifyAnsiHead(late).kind, MonthFileVerdict::PassedOver);

    // A missing path and a folder both give an empty head rather than an error.
    EXPECT_TRUE(ReadAnsiHead(Fixture(QStringLiteral("no_such_file.xml"))).isEmpty());
    EXPECT_TRUE(ReadAnsiHead(QStringLiteral(BW_FIXTURES "/month")).isEmpty());  // a folder
}

TEST(MonthToolFiles, VerdictsOfTheFixtures)
{
    using V = MonthFileVerdict;
    // Mismatch keeps the card's count of 120. Passed-over and non-integer files report 0 nodes.
    const struct { const char* file; V::Kind kind; int count; } cases[] = {
        {"valid_120.xml", V::Counted, 120},
        {"valid_80.xml", V::Counted, 80},
        {"valid_250.xml", V::Counted, 250},
        {"wrong_sum.xml", V::Mismatch, 120},
        {"no_cs.xml", V::PassedOver, 0},
        {"card_too_late.xml", V::PassedOver, 0},
        {"book.xml", V::PassedOver, 0},
        {"no_end_tag.xml", V::NotAnInteger, 0},
    };
    for (const auto& c : cases) {
        const MonthFileVerdict v = VerifyAnsiHead(ReadAnsiHead(Fixture(QString::fromUtf8(c.file))));
        EXPECT_EQ(v.kind, c.kind) << c.file;
        EXPECT_EQ(v.nodeCount, c.count) << c.file;
    }
}

TEST(MonthToolFolders, CountsValidFilesAndAddsTheirNodes)
{
    // QTemporaryDir deletes the whole tree when the test ends.
    QTemporaryDir dir;
    const QString root = dir.path();
    PlaceIssue(root, "1234-5678", "2009_10_1", "valid_120.xml");
    PlaceIssue(root, "87654321", "2009_10_2", "valid_80.xml");
    // Passed over: a file without a control sum, a book file, a card past 1000 bytes.
    PlaceIssue(root, "87654321", "2009_11_1", "no_cs.xml");
    PlaceIssue(root, "87654321", "2009_11_2", "book.xml");
    PlaceIssue(root, "87654321", "2009_11_3", "card_too_late.xml");

    // Two valid files give 2 files and 120 + 80 = 200 nodes. The three passed-over files exist, so
    // they neither count nor appear in missing.
    const MonthCount count = CountMonthNodes(root);
    EXPECT_EQ(count.outcome, MonthCount::Finished);
    EXPECT_EQ(count.files, 2);
    EXPECT_EQ(count.nodes, 200);
    EXPECT_TRUE(count.missing.isEmpty());
}

TEST(MonthToolFolders, FindsTheFileUnderTheOtherSpellingOfTheIssn)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Each journal folder's file uses the other spelling: the hyphen is dropped for 1234-5678 and
    // added for 87654321, and both files are still found.
    Place(root, "1234-5678", "2009_10_3", "valid_120.xml", "12345678_2009_10_3_ansi.xml");
    Place(root, "87654321", "2009_10_4", "valid_80.xml", "8765-4321_2009_10_4_ansi.xml");

    const MonthCount count = CountMonthNodes(root);
    EXPECT_EQ(count.files, 2);
    EXPECT_EQ(count.nodes, 200);
    EXPECT_TRUE(count.missing.isEmpty());
}

TEST(MonthToolFolders, PassesOverNamesOfOtherLengths)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Only journal folders of 8 or 9 characters are walked, the two ISSN spellings, so 7 and 10
    // are skipped. An issue folder of 4 characters is skipped and one of 5 is taken, which leaves
    // 80 nodes.
    PlaceIssue(root, "1234567", "2009_10_1", "valid_120.xml");     // journal name of 7
    PlaceIssue(root, "1234-56789", "2009_10_1", "valid_120.xml");  // journal name of 10
    PlaceIssue(root, "1234-5678", "2009", "valid_120.xml");        // issue name of 4
    PlaceIssue(root, "1234-5678", "20091", "valid_80.xml");        // issue name of 5: counted
    // A file of a journal name's length is tried as a folder and holds nothing.
    QFile stray(root + QStringLiteral("/readme.t"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    const MonthCount count = CountMonthNodes(root);
    EXPECT_EQ(count.files, 1);
    EXPECT_EQ(count.nodes, 80);
    EXPECT_TRUE(count.missing.isEmpty());
}

TEST(MonthToolFolders, ListsMissingFilesUnderTheRespelledName)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // An empty issue folder has no file under either spelling.
    Place(root, "1234-5678", "2009_10_1", "", "");
    // A folder of the file's name is no file.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/87654321/2009_10_2/87654321_2009_10_2_ansi.xml")));
    PlaceIssue(root, "87654321", "2009_10_3", "valid_80.xml");

    const MonthCount count = CountMonthNodes(root);
    EXPECT_EQ(count.outcome, MonthCount::Finished);
    EXPECT_EQ(count.files, 1);
    // Each missing path names the respelled file and ends in "\n". Journals appear in name order,
    // 1234-5678 before 87654321.
    EXPECT_EQ(count.missing, root + QStringLiteral("/1234-5678/2009_10_1/12345678_2009_10_1_ansi.xml\n") + root
                                 + QStringLiteral("/87654321/2009_10_2/8765-4321_2009_10_2_ansi.xml\n"));
}

TEST(MonthToolFolders, StopsAtTheFirstBadFile)
{
    // wrong_sum.xml carries card 120 against a sum worth 121. no_end_tag.xml lacks "</cntnode>",
    // so the failing text is empty.
    const struct { const char* fixture; MonthCount::Outcome outcome; qint64 recount; } cases[] = {
        {"wrong_sum.xml", MonthCount::Mismatch, 121},
        {"no_end_tag.xml", MonthCount::NotAnInteger, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Each case gets its own temporary tree so the runs cannot see each other's files.
        QTemporaryDir dir;
        const QString root = dir.path();
        PlaceIssue(root, "1234-5678", "2009_10_1", "valid_120.xml");
        PlaceIssue(root, "1234-5678", "2009_10_2", QString::fromUtf8(c.fixture));
        PlaceIssue(root, "1234-5678", "2009_10_3", "valid_80.xml");  // not reached

        // Issues are visited in name order: 2009_10_1 is counted (files = 1), 2009_10_2 stops the
        // walk, and 2009_10_3 is never read. failedFile is the full path under the name actually
        // found.
        const MonthCount count = CountMonthNodes(root);
        EXPECT_EQ(count.outcome, c.outcome);
        EXPECT_EQ(count.failedFile, root + QStringLiteral("/1234-5678/2009_10_2/1234-5678_2009_10_2_ansi.xml"));
        EXPECT_EQ(count.files, 1);
        if (c.outcome == MonthCount::Mismatch)
            EXPECT_EQ(count.recount, c.recount);
        else
            EXPECT_TRUE(count.badText.isEmpty());  // no "</cntnode>" follows
    }
}

TEST(MonthToolFolders, AFolderThatCannotBeListedIsEmpty)
{
    // A root that cannot be listed is not an error: the walk finishes with zero files, zero nodes
    // and nothing missing.
    const MonthCount count = CountMonthNodes(QStringLiteral(BW_FIXTURES "/month/no_such_folder"));
    EXPECT_EQ(count.outcome, MonthCount::Finished);
    EXPECT_EQ(count.files, 0);
    EXPECT_EQ(count.nodes, 0);
    EXPECT_TRUE(count.missing.isEmpty());
}
