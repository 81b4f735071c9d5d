// The universal date: a year (1700 or later), optionally a two-digit code (01-12 month,
// 21-24 spring to winter, 31-34 first to fourth quarter) and after a month a two-digit
// day; optionally "/" and a second date of the same pieces whose year may be left out.
// Written without separators: 2001, 20010315, 200121, 200131/32, 200111/200202.
#pragma once

#include <QString>
#include <array>

namespace bw::unidate {

// The date as the date dialog shows it: two years, two days, the active list (0 months,
// 1 seasons, 2 quarters) and the check states of the three lists.
struct Fields
{
    QString year1;
    QString year2;
    QString day1;
    QString day2;
    int page = 0;
    std::array<bool, 12> months{};
    std::array<bool, 4> seasons{};
    std::array<bool, 4> quarters{};
    // The codes a stored value gave its two dates (0: none). While the active list holds
    // exactly these checks they keep their dates, so that a span such as 200111/200202
    // is not turned into 200102/200211, nor 20010315/0320 into 20010315.
    int code1 = 0;
    int code2 = 0;
};

// Reads a stored value as far as its pieces fit; pieces that do not are ignored.
// The first date's code chooses the page; the second date's code only adds a check.
Fields Parse(const QString& value);

enum class Field { None, Year1, Year2, Day1, Day2 };

struct BuildResult
{
    QString value;           // the universal date, when message is empty
    QString message;         // why no value was made
    bool notNumber = false;  // the message is a failed number conversion
    Field focus = Field::None;  // the edit to correct
};

// Builds a value from the dialog's fields: both years of four characters, the first
// present, neither below 1700, days (months page only) not above 31 and no second day
// without a first. The active page's list gives the codes: its first checked item the
// first date's, the next the second date's (or the stored order, see code1). A day is
// written only after a month.
BuildResult Build(const Fields& fields);

}  // namespace bw::unidate
