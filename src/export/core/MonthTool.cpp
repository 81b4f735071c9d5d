/*
 * Checks and totals the node counts of one month's delivered windows-1251 journal files.
 * CountMonthNodes walks the journal folders and then the issue folders. It finds each issue's file
 * under either ISSN spelling and passes the file's first bytes from ReadAnsiHead to
 * VerifyAnsiHead, which recomputes the node count from the card's control sum and date. The walk
 * adds up the files that agree and lists the missing paths. It stops at the first file whose card
 * disagrees or holds a non-integer, and reports that file.
 */
#include "export/core/MonthTool.h"

#include "platform/core/CodePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iterator>
#include <limits>

namespace bw {

namespace {

const QString kDateOpen = QStringLiteral("<date>");
const QString kDateClose = QStringLiteral("</date>");
const QString kCountOpen = QStringLiteral("<cntnode>");
const QString kCountClose = QStringLiteral("</cntnode>");
const QString kSumOpen = QStringLiteral("<cs>");
const QString kSumClose = QStringLiteral("</cs>");

// The text after open (found at openAt) up to the following close; empty when no close
// follows it.
QString Between(const QString& text, qsizetype openAt, const QString& open, const QString& close)
{
    // The close is searched for only after the opening tag. An element with nothing inside gives
    // empty text, which ParseInteger then rejects.
    const qsizetype from = openAt + open.size();
    const qsizetype to = text.indexOf(close, from);
    return to < 0 ? QString() : text.mid(from, to - from);
}

// The characters of the date at the given 1-based positions, in that order; a position
// beyond the end of the date gives none.
QString Pick(const QString& date, std::initializer_list<int> positions)
{
    QString out;
    // Positions follow "yyyy-MM-dd_HH:mm:ss": 6–7 month, 9–10 day, 12–13 hour, 15–16 minute, 18–19
    // second. A short date gives a short or empty pick, which ends as NotAnInteger.
    for (const int p : positions)
        if (p <= date.size())
            out += date.at(p - 1);
    return out;
}

// Entries of a folder, every kind, sorted by name; none when it cannot be listed.
QStringList ListFolder(const QString& folder)
{
    // Entries are sorted by name, so issues are visited in name order, and the file a failure
    // stops at is the first failing one in that order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

}  // namespace

QString ReadAnsiHead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file shorter than kMonthHeadSize gives all its bytes.
    return cp::fromCp1251(file.read(kMonthHeadSize));
}

std::optional<int> ParseInteger(const QString& text)
{
    qsizetype i = 0;
    // Only spaces are skipped, not tabs. A trailing blank fails the digit test below.
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty text, blanks only, or a lone sign gives no number.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Accumulating in 64 bits and stopping just above INT_MAX + 1 keeps the loop from
        // overflowing. The extra 1 lets "-2147483648" through, while "2147483648" is refused by
        // the range check below.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

QString NotAnIntegerMessage(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QString RespellIssn(const QString& journal)
{
    // For example, "1234-5678" becomes "12345678", and "12345678" becomes "1234-5678". The fifth
    // character is dropped whatever it is.
    if (journal.size() == 9)
        return journal.left(4) + journal.mid(5, 4);
    if (journal.size() == 8)
        return journal.left(4) + QLatin1Char('-') + journal.mid(4, 4);
    return journal;
}

MonthFileVerdict VerifyAnsiHead(const QString& head)
{
    MonthFileVerdict verdict;
    const qsizetype dateAt = head.indexOf(kDateOpen);
    const qsizetype countAt = head.indexOf(kCountOpen);
    const qsizetype sumAt = head.indexOf(kSumOpen);
    if (dateAt < 0 || countAt < 0 || sumAt < 0)
        return verdict;  // not an operator card: passed over

    const QString date = Between(head, dateAt, kDateOpen, kDateClose);
    // In the order the card is read: the node count, the sum, then the date's digits
    // (tens of seconds, minutes, hours; units of hours, minutes, seconds; month; day).
    const QString texts[] = {
        Between(head, countAt, kCountOpen, kCountClose),
        Between(head, sumAt, kSumOpen, kSumClose),
        Pick(date, {18, 15, 12}),
        Pick(date, {13, 16, 19}),
        Pick(date, {6, 7}),
        Pick(date, {9, 10}),
    };
    // The numbers are held in 64 bits so that a * b and the subtraction cannot overflow int.
    qint64 numbers[std::size(texts)] = {};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const std::optional<int> number = ParseInteger(texts[i]);
        if (!number) {
            verdict.kind = MonthFileVerdict::NotAnInteger;
            verdict.badText = texts[i];
            return verdict;
        }
        numbers[i] = *number;
    }
    const auto [count, sum, a, b, month, day] = numbers;
    verdict.nodeCount = int(count);
    // This inverts ControlSum. For the time 09:47:26 the picks give a = 240 and b = 976, so a + b
    // + a * b = 235456. With month 3 and day 15 (product 45) and 120 nodes, the sum is 1235621.
    // Then 1235621 - 1000000 - 235456 - 45 gives back 120.
    verdict.recount = sum - 1000000 - (a + b + a * b) - month * day;
    verdict.kind = verdict.recount == count ? MonthFileVerdict::Counted : MonthFileVerdict::Mismatch;
    return verdict;
}

MonthCount CountMonthNodes(const QString& root)
{
    MonthCount result;
    const QDir rootDir(root);
    for (const QString& journal : ListFolder(root)) {
        // Entries of any kind are tried. One that is not a folder lists nothing and is passed
        // over.
        if (journal.size() != 9 && journal.size() != 8)
            continue;
        const QDir journalDir(rootDir.filePath(journal));
        for (const QString& issue : ListFolder(journalDir.path())) {
            if (issue.size() < 5)
                continue;
            const QDir issueDir(journalDir.filePath(issue));
            QString file = issueDir.filePath(journal + QLatin1Char('_') + issue + QStringLiteral("_ansi.xml"));
            if (!QFileInfo(file).isFile()) {
                file = issueDir.filePath(RespellIssn(journal) + QLatin1Char('_') + issue + QStringLiteral("_ansi.xml"));
                if (!QFileInfo(file).isFile()) {
                    // The path recorded is the respelled one, the second tried. Journal names of 8
                    // or 9 characters are always respelled.
                    result.missing += file + QLatin1Char('\n');
                    continue;
                }
            }
            // A file that cannot be opened gives an empty head, so it is passed over quietly.
            const MonthFileVerdict verdict = VerifyAnsiHead(ReadAnsiHead(file));
            switch (verdict.kind) {
            case MonthFileVerdict::PassedOver:
                break;
            case MonthFileVerdict::Counted:
                ++result.files;
                result.nodes += verdict.nodeCount;
                break;
            case MonthFileVerdict::Mismatch:
                // The walk stops at the first failing file. The files and nodes counted before it
                // remain in the result.
                result.outcome = MonthCount::Mismatch;
                result.failedFile = file;
                result.recount = verdict.recount;
                return result;
            case MonthFileVerdict::NotAnInteger:
                result.outcome = MonthCount::NotAnInteger;
                result.failedFile = file;
                result.badText = verdict.badText;
                return result;
            }
        }
    }
    return result;
}

}  // namespace bw
