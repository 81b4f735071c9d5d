// The month node count: walks a month's folder of delivered "ansi" journal files (one
// folder per journal named by its ISSN, one folder per issue), verifies each file's
// control sum against its node count and date, and adds up the node counts.
#pragma once

#include <QString>
#include <optional>

namespace bw {

// How many bytes of a delivered file are read for its operator card.
inline constexpr qint64 kMonthHeadSize = 1000;

// The first kMonthHeadSize bytes of a file (all of a shorter one) as windows-1251 text;
// empty when the file cannot be opened or read.
QString ReadAnsiHead(const QString& path);

// The text as a decimal integer: optional leading blanks, an optional sign, digits, in
// the range of int. Empty when it is not one.
std::optional<int> ParseInteger(const QString& text);

// The message of a failed integer conversion, naming the text.
QString NotAnIntegerMessage(const QString& text);

// The other spelling of a journal folder's ISSN: 9 characters lose the hyphen at
// position 5, 8 characters get one after the fourth. Other lengths stay as they are.
QString RespellIssn(const QString& journal);

// What the head of one delivered file says about itself.
struct MonthFileVerdict
{
    enum Kind {
        Counted,       // the control sum gives back the node count
        PassedOver,    // "<date>", "<cntnode>" or "<cs>" is missing
        Mismatch,      // the control sum gives back another count (recount)
        NotAnInteger,  // a number of the card is empty or not an integer (badText)
    };
    Kind kind = PassedOver;
    int nodeCount = 0;   // <cntnode>, when Counted or Mismatch
    qint64 recount = 0;  // the node count the control sum and the date give
    QString badText;
};

// Verifies the operator card in the head of a file: the node count recomputed from
// <cs> and <date> (positions of "yyyy-mm-dd_hh:mm:ss") must equal <cntnode>.
MonthFileVerdict VerifyAnsiHead(const QString& head);

// The result of counting one month's folder.
struct MonthCount
{
    enum Outcome {
        Finished,      // every issue was looked at
        Mismatch,      // stopped at failedFile, whose control sum gave recount
        NotAnInteger,  // stopped at failedFile, where badText is not an integer
    };
    Outcome outcome = Finished;
    int files = 0;       // files found and valid
    qint64 nodes = 0;    // sum of their node counts
    QString missing;     // each missing file's full path followed by a line feed
    QString failedFile;
    qint64 recount = 0;
    QString badText;
};

// Counts the "ansi" files of a month's folder: in root, entries of 8 or 9 characters
// are journal folders, in those entries of at least 5 characters are issue folders,
// and each issue folder should hold J_I_ansi.xml with J spelled either way.
MonthCount CountMonthNodes(const QString& root);

}  // namespace bw
