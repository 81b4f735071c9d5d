/*
 * Converts between a stored universal date and the dialog's Fields, in both directions. Parse
 * splits the value at the first "/". From the first part it takes a four-character year, a code at
 * offset 4 and a day at offset 6. From the second part it takes an optional year, a code and a
 * day. checkCode both checks a code and ticks it in its list. Build checks the years and days,
 * takes the codes from the checks of the active page, and joins year, code and day for each date,
 * with "/" before a non-empty second date.
 */
#include "marking/core/UniDate.h"

#include <set>
#include <vector>

namespace bw::unidate {

namespace {

// A two-character code as a number; 0 when it is not one.
int codeOf(const QString& text)
{
    // Text that is not an integer gives 0, which checkCode rejects because no range includes 0.
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

// Checks the item of a code: 1-12 a month, 21-24 a season, 31-34 a quarter. Returns
// the page of that list, or -1 when the code names nothing.
int checkCode(Fields& f, int code)
{
    // The returned index matches Fields::page; for example, code 23 ticks seasons[2] and returns
    // 1.
    if (code >= 1 && code <= 12) {
        f.months[code - 1] = true;
        return 0;
    }
    if (code >= 21 && code <= 24) {
        f.seasons[code - 21] = true;
        return 1;
    }
    if (code >= 31 && code <= 34) {
        f.quarters[code - 31] = true;
        return 2;
    }
    return -1;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString withLeadingZero(const QString& day)
{
    return day.size() == 1 ? QLatin1Char('0') + day : day;
}

BuildResult failure(const QString& message, Field focus)
{
    BuildResult r;
    r.message = message;
    r.focus = focus;
    return r;
}

BuildResult notNumber(const QString& text, Field focus)
{
    BuildResult r = failure(QStringLiteral("'%1' не является целым числом").arg(text), focus);
    r.notNumber = true;
    return r;
}

}  // namespace

Fields Parse(const QString& value)
{
    Fields f;
    const qsizetype slash = value.indexOf(QLatin1Char('/'));
    const QString part1 = slash < 0 ? value : value.left(slash);
    QString part2 = slash < 0 ? QString() : value.mid(slash + 1);

    // Example: 20010315 gives year1 2001, code 03 on page 0 and day1 15; a seven-character part
    // gets its code but no day.
    if (part1.size() >= 4) {
        f.year1 = part1.left(4);
        if (part1.size() == 8)
            f.day1 = part1.mid(6, 2);
        if (part1.size() >= 6) {
            const int code = codeOf(part1.mid(4, 2));
            const int page = checkCode(f, code);
            // Only the first date's code sets the page; the second date's code just ticks its
            // item.
            if (page >= 0) {
                f.page = page;
                f.code1 = code;
            }
        }
    }

    if (!part2.isEmpty()) {
        // Four characters above 1231 are a year; 1231 and below are a month and a day.
        if (part2.size() >= 4 && codeOf(part2.left(4)) > 1231) {
            // Example: in "200202" the first four characters read as 2002, above 1231, so they are
            // the year and "02" is left; "0320" reads as 320, so it stays and splits into code 03
            // and day2 20.
            f.year2 = part2.left(4);
            part2.remove(0, 4);
        }
        if (part2.size() == 4) {
            f.day2 = part2.mid(2, 2);
            part2.truncate(2);
        }
        if (part2.size() == 2) {
            const int code = codeOf(part2);
            if (checkCode(f, code) >= 0)
                f.code2 = code;
        }
    }
    return f;
}

BuildResult Build(const Fields& fields)
{
    const QString yearFormat = QStringLiteral("Формат года - четыре цифры!");
    const QString badValue = QStringLiteral("Некорректное значение!");
    const QString& y1 = fields.year1;
    const QString& y2 = fields.year2;

    // Focus goes to Year1 whenever its length is not four, which includes an empty first year
    // beside a bad second one.
    if ((!y1.isEmpty() && y1.size() != 4) || (!y2.isEmpty() && y2.size() != 4))
        return failure(yearFormat, y1.size() != 4 ? Field::Year1 : Field::Year2);
    if (y1.isEmpty())
        return failure(yearFormat, Field::Year1);
    bool ok = false;
    // Both years must parse as integers and be at least 1700; for example, 1699 is rejected as a
    // bad value.
    if (const int year = y1.toInt(&ok); !ok)
        return notNumber(y1, Field::Year1);
    else if (year < 1700)
        return failure(badValue, Field::Year1);
    if (!y2.isEmpty()) {
        if (const int year = y2.toInt(&ok); !ok)
            return notNumber(y2, Field::Year2);
        else if (year < 1700)
            return failure(badValue, Field::Year2);
    }

    QString d1;
    QString d2;
    // Days are kept and checked only on the months page, so seasons and quarters never carry a
    // day.
    if (fields.page == 0) {
        d1 = fields.day1;
        d2 = fields.day2;
        for (const auto& [day, field] : {std::pair{d1, Field::Day1}, std::pair{d2, Field::Day2}}) {
            if (day.isEmpty())
                continue;
            if (const int n = day.toInt(&ok); !ok)
                return notNumber(day, field);
            else if (n > 31)
                return failure(badValue, field);
        }
        // A second day without a first is rejected.
        if (d1.isEmpty() && !d2.isEmpty())
            return failure(badValue, Field::Day1);
        // "5" becomes "05", while an empty day stays empty.
        d1 = withLeadingZero(d1);
        d2 = withLeadingZero(d2);
    }

    const bool* checks = fields.months.data();
    int count = 12;
    int base = 1;
    if (fields.page == 1) {
        checks = fields.seasons.data();
        count = 4;
        base = 21;
    } else if (fields.page == 2) {
        checks = fields.quarters.data();
        count = 4;
        base = 31;
    }
    std::vector<int> on;
    for (int i = 0; i < count; ++i)
        if (checks[i])
            on.push_back(base + i);
    // Example: with months 3, 7 and 9 checked, the codes are 03 and 09 and the middle check is
    // dropped; with a single check, code2 is 0.
    int code1 = on.empty() ? 0 : on.front();
    int code2 = on.size() < 2 ? 0 : on.back();
    // The two codes of the opened value, still the only checks: they keep their dates.
    if (fields.code1 && fields.code2
        && std::set<int>(on.begin(), on.end()) == std::set<int>{fields.code1, fields.code2}) {
        // Stored codes 11 and 2 with checks {2, 11} keep their order, so 200111/200202 is written
        // back unchanged instead of swapping its months.
        code1 = fields.code1;
        code2 = fields.code2;
    }
    QString m1 = code1 ? twoDigits(code1) : QString();
    QString m2 = code2 ? twoDigits(code2) : QString();
    // A day without its month would read as a month or a season: it is not written.
    if (m1.isEmpty())
        d1.clear();
    if (m2.isEmpty())
        d2.clear();

    BuildResult r;
    // An empty second year is allowed, which gives forms such as 200131/32.
    const QString second = y2 + m2 + d2;
    r.value = y1 + m1 + d1;
    if (!second.isEmpty())
        r.value += QLatin1Char('/') + second;
    return r;
}

}  // namespace bw::unidate
