/*
 * These tests cover converting between a stored date string and the editable `Fields`: two years,
 * two days, a page number and three checked lists (months, seasons, quarters). `Parse` reads a
 * string into `Fields`. `Build` writes `Fields` back into a string, or returns a message, the
 * field to focus and a `notNumber` flag. One test checks that `Build(Parse(v))` returns `v`
 * unchanged for stored values, and others check the error messages and focus `Build` gives for bad
 * years and days.
 */
#include "marking/core/UniDate.h"

#include <gtest/gtest.h>

using bw::unidate::Field;
using bw::unidate::Fields;

namespace {

// The checked items of a list as their indices.
template <std::size_t N>
std::vector<int> checked(const std::array<bool, N>& list)
{
    // Collects the indices of the true entries in ascending order, so a list whose items 1 and 2
    // are checked gives {1, 2}; that vector compares directly with the expected index lists of the
    // cases.
    std::vector<int> out;
    for (std::size_t i = 0; i < N; ++i)
        if (list[i])
            out.push_back(static_cast<int>(i));
    return out;
}

}  // namespace

TEST(UniDate, ParseReadsThePiecesThatFit)
{
    // `page` selects the active list (0 months, 1 seasons, 2 quarters), matching the builder
    // lambda below. The three vectors hold the expected checked indices of each list. For example,
    // "200121/22" expects page 1 with seasons 0 and 1 checked.
    struct Case {
        const char* value;
        const char* year1; const char* year2; const char* day1; const char* day2;
        int page;
        std::vector<int> months, seasons, quarters;
    } cases[] = {
        {"2001", "2001", "", "", "", 0, {}, {}, {}},
        {"200121/22", "2001", "", "", "", 1, {}, {0, 1}, {}},
        {"200131/200202", "2001", "2002", "", "", 2, {1}, {}, {0}},
        {"20010315", "2001", "", "15", "", 0, {2}, {}, {}},
        // A second part of four characters not above 1231 is a month and a day.
        {"200102/0315", "2001", "", "", "15", 0, {1, 2}, {}, {}},
        {"2001/1232", "2001", "1232", "", "", 0, {}, {}, {}},
        {"200111/200202", "2001", "2002", "", "", 0, {1, 10}, {}, {}},
        // Pieces that do not fit are ignored.
        {"200199", "2001", "", "", "", 0, {}, {}, {}},
        {"2001xx/ab", "2001", "", "", "", 0, {}, {}, {}},
        {"200/2002", "", "2002", "", "", 0, {}, {}, {}},
        {"нет данных", "нет ", "", "", "", 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // The input is read as UTF-8 because the last case is Cyrillic. Only `year1` can hold such
        // text in these cases, so it alone is compared via `fromUtf8`, and the other fields via
        // Latin-1.
        const Fields f = bw::unidate::Parse(QString::fromUtf8(c.value));
        // Labels every failure in this iteration with the input string, since one loop runs all
        // the cases.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(f.year1, QString::fromUtf8(c.year1));
        EXPECT_EQ(f.year2, QLatin1String(c.year2));
        EXPECT_EQ(f.day1, QLatin1String(c.day1));
        EXPECT_EQ(f.day2, QLatin1String(c.day2));
        EXPECT_EQ(f.page, c.page);
        EXPECT_EQ(checked(f.months), c.months);
        EXPECT_EQ(checked(f.seasons), c.seasons);
        EXPECT_EQ(checked(f.quarters), c.quarters);
    }
}

TEST(UniDate, BuildWritesTheActiveListsCodes)
{
    // Builds `Fields` whose checked indices go only into the list that `page` selects; days
    // default to empty so most cases can omit them.
    auto fields = [](const char* y1, const char* y2, int page, std::vector<int> on, const char* d1 = "",
                     const char* d2 = "") {
        Fields f;
        f.year1 = QLatin1String(y1);
        f.year2 = QLatin1String(y2);
        f.day1 = QLatin1String(d1);
        f.day2 = QLatin1String(d2);
        f.page = page;
        for (int i : on) {
            if (page == 0)
                f.months[i] = true;
            else if (page == 1)
                f.seasons[i] = true;
            else
                f.quarters[i] = true;
        }
        return f;
    };
    // Each case pairs the fields with the expected string. For example, months {0, 11} on page 0
    // with only `year1` give "200101/12", and a one-digit day "5" with month index 2 gives
    // "20010305" because the day is padded to two digits.
    struct Case { Fields fields; const char* value; } cases[] = {
        {fields("2001", "", 0, {}), "2001"},
        {fields("2001", "", 0, {0, 11}), "200101/12"},
        {fields("2001", "2002", 0, {}), "2001/2002"},
        {fields("2001", "2002", 0, {10, 1}), "200102/200211"},
        {fields("2001", "", 1, {0, 1}), "200121/22"},
        {fields("2001", "2002", 2, {0}), "200131/2002"},
        {fields("2001", "", 0, {2}, "15"), "20010315"},
        {fields("2001", "", 0, {2}, "5"), "20010305"},
        {fields("2001", "", 0, {1, 2}, "", ""), "200102/03"},
        {fields("2001", "", 0, {1, 2}, "01", "15"), "20010201/0315"},
        // Days belong to the months page only.
        {fields("2001", "", 1, {3}, "15"), "200124"},
        // A day whose month was unchecked is dropped, so it never reads as a month.
        {fields("2001", "", 0, {}, "12"), "2001"},
        {fields("2001", "", 0, {2}, "12", "12"), "20010312"},
        // No upper bound and no order of the years is tested.
        {fields("2999", "1800", 0, {}), "2999/1800"},
    };
    for (const Case& c : cases) {
        const bw::unidate::BuildResult r = bw::unidate::Build(c.fields);
        // An empty message means `Build` accepted the fields; the expected value is streamed in so
        // a failure names the case.
        EXPECT_EQ(r.message, QString()) << c.value;
        EXPECT_EQ(r.value, QLatin1String(c.value));
    }
}

// Each stored string must survive a `Parse` followed by a `Build` without any change.
TEST(UniDate, StoredValuesComeBackUnchanged)
{
    const char* values[] = {
        "2001", "200103", "20010315", "200121", "200131/32", "200101/03", "2001/2002",
        "200111/200202", "200124/200221", "20011130/20020201", "20010315/0320",
    };
    for (const char* v : values)
        EXPECT_EQ(bw::unidate::Build(bw::unidate::Parse(QLatin1String(v))).value, QLatin1String(v));
    // A span across years that the user checks anew is written in list order.
    Fields f = bw::unidate::Parse(QStringLiteral("200111/200202"));
    // The parsed fields hold months {1, 10} with years 2001 and 2002. Swapping November for
    // December leaves {1, 11}, and `Build` writes the lower index with `year1` and the higher with
    // `year2`, giving "200102/200212".
    f.months[10] = false;
    f.months[11] = true;
    EXPECT_EQ(bw::unidate::Build(f).value, QStringLiteral("200102/200212"));
}

TEST(UniDate, BuildRefusesBadYearsAndDays)
{
    const QString format = QStringLiteral("Формат года - четыре цифры!");
    const QString bad = QStringLiteral("Некорректное значение!");
    struct Case { const char* y1; const char* y2; const char* d1; const char* d2; QString message; Field focus; } cases[] = {
        {"", "", "", "", format, Field::Year1},
        {"999", "", "", "", format, Field::Year1},
        {"999", "20", "", "", format, Field::Year1},
        {"2001", "20", "", "", format, Field::Year2},
        {"1699", "", "", "", bad, Field::Year1},
        {"2001", "1699", "", "", bad, Field::Year2},
        {"2001", "", "32", "", bad, Field::Day1},
        {"2001", "", "01", "40", bad, Field::Day2},
        {"2001", "", "", "15", bad, Field::Day1},
    };
    // Month index 0 is checked in every case so that days are read as belonging to the months
    // page. `year1` is validated before `year2`, so "999" with "20" focuses `Year1`, and a `day2`
    // without a `day1` is reported on `Day1`.
    for (const Case& c : cases) {
        Fields f;
        f.year1 = QLatin1String(c.y1);
        f.year2 = QLatin1String(c.y2);
        f.day1 = QLatin1String(c.d1);
        f.day2 = QLatin1String(c.d2);
        f.months[0] = true;
        const bw::unidate::BuildResult r = bw::unidate::Build(f);
        SCOPED_TRACE(std::string(c.y1) + "/" + c.y2 + " " + c.d1 + "/" + c.d2);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.focus, c.focus);
        // A rejected value leaves `value` empty and `notNumber` false, which tells these range and
        // format errors apart from non-numeric text.
        EXPECT_FALSE(r.notNumber);
        EXPECT_TRUE(r.value.isEmpty());
    }
}

// Each case puts non-digit text in one field: a letter O in a year, a blank inside a year, a
// letter after a day digit. The expected result is `notNumber` set, focus on that field, and a
// message containing the fixed phrase.
TEST(UniDate, BuildReportsTextThatIsNoNumber)
{
    struct Case { const char* y1; const char* y2; const char* d1; Field focus; } cases[] = {
        {"20O1", "", "", Field::Year1},
        {"2001", "2 02", "", Field::Year2},
        {"2001", "", "1x", Field::Day1},
    };
    for (const Case& c : cases) {
        Fields f;
        f.year1 = QLatin1String(c.y1);
        f.year2 = QLatin1String(c.y2);
        f.day1 = QLatin1String(c.d1);
        f.months[0] = true;
        const bw::unidate::BuildResult r = bw::unidate::Build(f);
        EXPECT_TRUE(r.notNumber) << c.y1;
        EXPECT_EQ(r.focus, c.focus) << c.y1;
        EXPECT_TRUE(r.message.contains(QStringLiteral("не является целым числом"))) << r.message.toStdString();
    }
}
