/*
 * Splits the text of one bibliographic reference into a LinkParts (authors, title, source,
 * publisher, year, volume, number, pages, URL, unparsed tails), with 1-based positions and 0
 * meaning not found throughout. ParseLinkText anchors everything on the year: the publisher is
 * sought before it, the authors before the publisher, title and source between the two, and
 * volume, number or issue month and pages after the year, each search starting where the previous
 * hit ended. Letters are judged by their windows-1251 code. NormalizeLinkText is a separate pass
 * that cleans blanks, dashes and lead-ins and logs each replacement.
 */
#include "marking/core/ReferenceParser.h"

#include <QDate>

#include "platform/core/CodePages.h"

#include <algorithm>

namespace bw::link {

int LastYear()
{
    // Read from the system date on each call; FindYear accepts four-digit years up to this value,
    // one past the current year.
    return QDate::currentDate().year() + 1;
}

namespace {

// Lead-ins that introduce a reference rather than belong to it.
const QStringList kLeadIns = {
    QStringLiteral("Цит. по:"),       QStringLiteral("Цит. по работе:"), QStringLiteral("In:"),
    QStringLiteral("В кн."),          QStringLiteral("См.:"),
    QStringLiteral("Ср.:"),           // Cyrillic
    QStringLiteral("Cp.:"),           // Latin
    QStringLiteral("Подробнее см.:"), QStringLiteral("Цит по:"),         QStringLiteral("См., напр.:"),
};
// FindUrl tries these in list order and takes the first one present anywhere, not the one that
// stands earliest in the text.
const QStringList kUrlPrefixes = {
    QStringLiteral("http:"), QStringLiteral("HTTP:"), QStringLiteral("www"),
    QStringLiteral("WWW"),   QStringLiteral("ftp:"),  QStringLiteral("FTP:"),
};
const QStringList kVolumeKeys = {
    QStringLiteral("Vol."), QStringLiteral("Том"),
    QStringLiteral("T."),   // Latin
    QStringLiteral("Т."),   // Cyrillic
    QStringLiteral("V."),   QStringLiteral("Bd."), QStringLiteral("Кн."), QStringLiteral("Ч."), QStringLiteral("Jg."),
};
// Longer keys come before their prefixes: for "No. 5", "No" ahead of "No." would match first, and
// the value search from the "." would stop at once and find no number.
const QStringList kNumberKeys = {
    QStringLiteral("Вып."), QStringLiteral("No."), QStringLiteral("Nr."), QStringLiteral("N."), QStringLiteral("No"),
    QStringLiteral("№"),
    QStringLiteral("H."),   // Latin
    QStringLiteral("Н."),   // Cyrillic
    QStringLiteral("N"),
};
// Lower-case stems; FindIssueMonth also tries each one with a capital first letter.
const QStringList kIssueNames = {
    QStringLiteral("янв"),  QStringLiteral("февр"), QStringLiteral("март"),  QStringLiteral("апр"),
    QStringLiteral("май"),  QStringLiteral("июнь"), QStringLiteral("июль"),  QStringLiteral("авг"),
    QStringLiteral("сент"), QStringLiteral("окт"),  QStringLiteral("нояб"),  QStringLiteral("дек"),
    QStringLiteral("jan"),  QStringLiteral("febr"), QStringLiteral("marc"),  QStringLiteral("apr"),
    QStringLiteral("may"),  QStringLiteral("juni"), QStringLiteral("july"),  QStringLiteral("aug"),
    QStringLiteral("sept"), QStringLiteral("oct"),  QStringLiteral("nov"),   QStringLiteral("dec"),
    QStringLiteral("лето"), QStringLiteral("осень"), QStringLiteral("зима"), QStringLiteral("весна"),
    QStringLiteral("мая"),
};
// Latin and Cyrillic look-alike letters are different characters, so each needs its own key; list
// order decides which key FindPages uses.
const QStringList kPageKeys = {
    QStringLiteral("C."),  // Latin
    QStringLiteral("С."),  // Cyrillic
    QStringLiteral("P."),  // Latin
    QStringLiteral("Р."),  // Cyrillic
    QStringLiteral("c."),  // Latin
    QStringLiteral("с."),  // Cyrillic
    QStringLiteral("p."),  // Latin
    QStringLiteral("р."),  // Cyrillic
    QStringLiteral("S."),  QStringLiteral("s."), QStringLiteral("Ст."),
};
// A title made of nothing but these words is no title.
const QStringList kEmptyTitles = {QStringLiteral("et al."), QStringLiteral("и др.")};

// The windows-1251 code of a character; one that code page cannot write counts as "?".
int code(QChar c)
{
    const int b = cp::toCp1251(c.unicode());
    // '?' is 63, outside every letter range, so a character the code page cannot write is never a
    // letter.
    return b < 0 ? '?' : b;
}

// The character at a 1-based position; NUL outside the text.
QChar at(const QString& text, int p)
{
    // Returning NUL outside the text lets the look-ahead tests read past either end without bounds
    // checks: NUL matches no class and no punctuation.
    return p >= 1 && p <= text.size() ? text[p - 1] : QChar();
}

int length(const QString& text)
{
    return static_cast<int>(text.size());
}

// Characters from..to (1-based, inclusive); empty when the range is empty.
QString range(const QString& text, int from, int to)
{
    from = std::max(from, 1);
    to = std::min(to, length(text));
    // Bounds are clamped first: range("abc", 0, 9) is "abc", range("abc", 3, 2) is empty.
    return to < from ? QString() : text.mid(from - 1, to - from + 1);
}

// Without leading and trailing characters of codes 0 to 32.
QString trim(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

// A capital followed by a small letter of the same script (Yu, Ju).
bool capitalAndSmall(QChar capital, QChar small)
{
    return (IsLatinUpper(capital) && IsLatinLower(small)) || (IsCyrUpper(capital) && IsCyrLower(small));
}

bool isBlankOrDash(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-');
}

// The first key of the list (in list order) found from position from on, and its position.
int firstKey(const QString& text, int from, const QStringList& keys, QString* found)
{
    // List order beats text position: a key earlier in the list wins even when a later key occurs
    // sooner.
    for (const QString& key : keys) {
        if (const int p = PosFrom(text, from, 0, key)) {
            *found = key;
            return p;
        }
    }
    return 0;
}

// From position p: skips to the first character that may start a volume or number; a "."
// or "," on the way, or the end of the text, means there is none (0).
template<typename StartsValue>
int valueStart(const QString& text, int p, StartsValue startsValue)
{
    for (; p <= length(text); ++p) {
        const QChar c = at(text, p);
        if (startsValue(c))
            return p;
        // A full stop or comma ends the field, so a key with no value before it gives nothing
        // instead of a number from a later field.
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            return 0;
    }
    return 0;
}

}  // namespace

// --- Character classes ---------------------------------------------------------------------

bool IsLatinUpper(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool IsLatinLower(QChar c)
{
    return c >= QLatin1Char('a') && c <= QLatin1Char('z');
}

// Ё (0xA8) and ё (0xB8) are letters of the alphabet like any other, though they stand
// outside the code page's run of Cyrillic letters.
bool IsCyrUpper(QChar c)
{
    const int b = code(c);
    return (b >= 0xC0 && b <= 0xDF) || b == 0xA8;
}

bool IsCyrLower(QChar c)
{
    const int b = code(c);
    return b >= 0xE0 || b == 0xB8;
}

bool IsLetter(QChar c)
{
    return IsLatinUpper(c) || IsLatinLower(c) || IsCyrUpper(c) || IsCyrLower(c);
}

bool IsRomanDigit(QChar c)
{
    return c == QLatin1Char('I') || c == QLatin1Char('V') || c == QLatin1Char('X');
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsCapital(QChar c)
{
    return IsLatinUpper(c) || IsCyrUpper(c);
}

// --- Normalisation -------------------------------------------------------------------------

Normalized NormalizeLinkText(const QString& line)
{
    Normalized result;
    QString& s = result.text;
    s = line;
    // Each replacement is applied and logged with its position in the text as it stands at that
    // moment, after all earlier replacements.
    auto replace = [&](int start, int count, const QString& with) {
        s.replace(start, count, with);
        result.replacements.append({start, count, with});
    };

    // One scan: dashes and no-break spaces, and runs of blanks before a character that was
    // no blank (a no-break space ends a run; a run at the end of the line stays).
    int run = 0;
    for (int i = 0; i < length(s); ++i) {
        const int c = code(s[i]);
        // Only code 32 extends a run; a tab ends one like any other character.
        if (c == ' ') {
            ++run;
            continue;
        }
        if (run >= 2) {
            // Example: in "a   b" the run of three blanks ends at i = 4; it becomes one blank at
            // index 1 and i moves back to 2, where "b" now stands, so the dash checks below still
            // see it.
            replace(i - run, run, QStringLiteral(" "));
            i -= run - 1;
        }
        run = 0;
        if (c == 0x96 || c == 0x97)
            replace(i, 1, QStringLiteral("-"));
        else if (c == 0xA0)
            replace(i, 1, QStringLiteral(" "));
    }

    // Only one lead-in is removed: the first in list order found within the first eight
    // characters, together with anything before it.
    for (const QString& leadIn : kLeadIns) {
        const qsizetype p = s.indexOf(leadIn);
        if (p >= 0 && p < 8) {
            replace(0, static_cast<int>(p + leadIn.size()), QString());
            break;
        }
    }
    return result;
}

// --- Helpers -------------------------------------------------------------------------------

QString CleanLinkField(QString text)
{
    // Trailing separators go first, then blanks, then the first "В кн.:" anywhere in the field:
    // "М.: Наука, " gives "М.: Наука".
    static const QString trailing = QStringLiteral(" ,-/(;");
    while (!text.isEmpty() && trailing.contains(text.back()))
        text.chop(1);
    text = trim(text);
    static const QString inBook = QStringLiteral("В кн.:");
    const qsizetype p = text.indexOf(inBook);
    if (p >= 0)
        text.remove(p, inBook.size());
    return trim(text);
}

QString TrimTrailingNonLetters(QString text)
{
    text = trim(text);
    while (!text.isEmpty() && !IsLetter(text.back()))
        text.chop(1);
    return text;
}

int PosFrom(const QString& text, int from, int to, const QString& key)
{
    // 0 for from or to means the start or end of the text. The hit is returned as a position in
    // the whole text: in "ab.cd." from 4 with key ".", the part "cd." has it at index 2, giving 6.
    if (from == 0)
        from = 1;
    if (to == 0)
        to = length(text);
    const QString part = range(text, from, to);
    if (key.isEmpty() || part.isEmpty())
        return 0;
    const qsizetype p = part.indexOf(key);
    return p < 0 ? 0 : std::max(from, 1) + static_cast<int>(p);
}

int LastPosIn(const QString& text, int from, int to, const QString& key)
{
    int last = 0;
    // Each search restarts one past the last hit, so overlapping hits count and the last one is
    // returned; 0 when there is none.
    for (int p = PosFrom(text, from, to, key); p != 0; p = PosFrom(text, p + 1, to, key))
        last = p;
    return last;
}

bool IsInitialEnd(const QString& text, int p)
{
    // p is the position of a "."; a, b and e are the one, two and three characters before it.
    // Example: "Smith J." with the dot at 8 has a = "J" and b a blank, an initial's end. Below 4
    // there is no room for all three.
    if (p < 4)
        return false;
    const QChar a = at(text, p - 1);
    const QChar b = at(text, p - 2);
    const QChar e = at(text, p - 3);
    return (b == QLatin1Char('.') && IsCapital(a)) || (isBlankOrDash(b) && IsCapital(a))
        || (isBlankOrDash(e) && capitalAndSmall(b, a)) || (e == QLatin1Char('.') && capitalAndSmall(b, a));
}

bool AuthorListEnds(QString text, int p)
{
    // Five blanks of padding make the look-ahead see blanks past the end. Example: in "Ivanov I.,
    // Petrov P.P. Title" the list goes on after "I." (a comma follows) and after the first "P."
    // (an initial follows), and ends after the second "P.", where a blank and "Ti" follow.
    text += QStringLiteral("     ");
    const QChar c1 = at(text, p + 1);
    const QChar c2 = at(text, p + 2);
    const QChar c3 = at(text, p + 3);
    const QChar c4 = at(text, p + 4);
    const QChar blank = QLatin1Char(' ');
    const QChar dot = QLatin1Char('.');
    const bool goesOn = c1 == QLatin1Char(',') || (c1 == blank && c2 == QLatin1Char(','))
        || (IsCapital(c1) && c2 == dot) || (isBlankOrDash(c1) && IsCapital(c2) && c3 == dot)
        || (capitalAndSmall(c1, c2) && c3 == dot) || (isBlankOrDash(c1) && capitalAndSmall(c2, c3) && c4 == dot)
        || (c1 == blank && c2 == QLatin1Char('-') && IsCapital(c3) && c4 == dot)
        || (c1 == blank && c2 == QLatin1Char('&') && c3 == blank)
        || (c1 == blank && (range(text, p + 2, p + 5) == QLatin1String("and ")
                            || range(text, p + 2, p + 5) == QLatin1String("AND ")));
    return !goesOn;
}

int CapitalAhead(const QString& text, int p)
{
    const QChar c1 = at(text, p + 1);
    // Returns how far ahead the capital stands: 1 right after p, 2 after one blank or dash, 3
    // after "- ".
    if (IsCapital(c1))
        return 1;
    if (isBlankOrDash(c1) && IsCapital(at(text, p + 2)))
        return 2;
    if (c1 == QLatin1Char('-') && at(text, p + 2) == QLatin1Char(' ') && IsCapital(at(text, p + 3)))
        return 3;
    return 0;
}

int InitialAhead(const QString& text, int p)
{
    const QChar before = at(text, p - 1);
    // p is a dash; it counts only after "." or ". ", as in "Title. - Source", and the result is
    // the distance to the capital that follows.
    const bool afterFullStop =
        before == QLatin1Char('.') || (before == QLatin1Char(' ') && at(text, p - 2) == QLatin1Char('.'));
    if (!afterFullStop)
        return 0;
    if (IsCapital(at(text, p + 1)))
        return 1;
    if (at(text, p + 1) == QLatin1Char(' ') && IsCapital(at(text, p + 2)))
        return 2;
    return 0;
}

int FirstLetterPos(const QString& text, int from, int to)
{
    for (int p = from; p <= to; ++p)
        if (IsLetter(at(text, p)))
            return p;
    // With no letter in the range to is returned, so the title ranges ParseTitleSource builds from
    // it come out empty.
    return to;
}

// --- Parts ---------------------------------------------------------------------------------

int FindUrl(QString text, LinkParts& parts)
{
    for (const QString& prefix : kUrlPrefixes) {
        const qsizetype i = text.indexOf(prefix);
        if (i < 0)
            continue;
        // The URL runs from just after the blank before the prefix to the next blank; with no
        // blank before it, lastIndexOf gives -1 and the start becomes 0.
        const qsizetype start = i == 0 ? 0 : text.lastIndexOf(QLatin1Char(' '), i - 1) + 1;
        qsizetype end = text.indexOf(QLatin1Char(' '), i);
        if (end < 0)
            end = text.size();
        const QString url = TrimTrailingNonLetters(text.mid(start, end - start));
        // A bare prefix such as "www" alone is not stored. The return is the prefix's position,
        // not the URL's start.
        if (url != prefix)
            parts.url = url;
        return static_cast<int>(i) + 1;
    }
    return 0;
}

int FindYear(QString text, int& after, LinkParts& parts)
{
    text += QLatin1Char(' ');
    const int n = length(text);
    // Every run of exactly four digits, in text order (all of them: the search goes from
    // the last one backwards, and the count decides how a year may be extended).
    QList<int> candidates;
    // Only runs of exactly four digits qualify: "12345" and "98" give no candidate.
    for (int i = 1; i <= n;) {
        if (!IsDigit(at(text, i))) {
            ++i;
            continue;
        }
        int j = i;
        while (IsDigit(at(text, j)))
            ++j;
        if (j - i == 4)
            candidates << i;
        i = j;
    }

    static const QString first = QStringLiteral("1800");
    const QString last = QString::number(LastYear());
    qsizetype accepted = -1;
    bool bracketed = false;
    QChar next;
    // Candidates are tried from the last one; four-digit strings compare in numeric order. A year
    // must be followed by "]", ".", "/" or "-": in "М.: Наука, 1998. 256 с." the year is 1998.
    for (qsizetype k = candidates.size() - 1; k >= 0; --k) {
        const QString digits = range(text, candidates[k], candidates[k] + 3);
        if (digits < first || digits > last)
            continue;
        next = at(text, candidates[k] + 4);
        bracketed = next == QLatin1Char(']');
        if (bracketed || next == QLatin1Char('.') || next == QLatin1Char('/') || next == QLatin1Char('-')) {
            accepted = k;
            break;
        }
    }
    if (accepted < 0)
        return 0;

    int q = candidates[accepted];
    QString year = range(text, q, q + 3);
    // Example: "1998/99" has one candidate; next is "/", j starts at the "9" after it, digits is
    // "99", and the year becomes "1998/99". Three or more trailing digits are not taken.
    if (candidates.size() == 1 && next != QLatin1Char('.')) {
        // A short second year: 1998/99, 1998-9.
        QString digits;
        int j = q + 5;
        for (; IsDigit(at(text, j)); ++j)
            digits += at(text, j);
        if (at(text, j) == QLatin1Char(']'))
            bracketed = true;
        if (digits.size() == 1 || digits.size() == 2)
            year += next + digits;
    } else if (candidates.size() >= 2 && accepted > 0 && candidates[accepted - 1] == q - 5) {
        // A span of two full years: 1998-1999, 1998/1999.
        year = range(text, q - 5, q - 1) + year;
        // In "1998-1999." the accepted 1999 has 1998 five characters earlier, so the year becomes
        // "1998-1999" and q moves to its start.
        q -= 5;
    }
    if (bracketed) {
        // A "]" after the year needs a "[" right before it, or no year is found at all; the
        // brackets become part of the year.
        if (at(text, q - 1) != QLatin1Char('['))
            return 0;
        year = QLatin1Char('[') + year + QLatin1Char(']');
        --q;
    }
    parts.year = year;
    // after is the first position past the year: "1998" at 5 gives 9.
    after = q + length(year);
    return q;
}

int FindPublisher(QString text, int from, int to, LinkParts& parts)
{
    text += QStringLiteral("   ");
    // The publisher is sought only after the last "/" before the year.
    if (const int slash = LastPosIn(text, from, to, QStringLiteral("/")))
        from = slash;
    // A place abbreviation followed by a colon (М.:), and the last dash before the block.
    const int c = LastPosIn(text, from, to, QStringLiteral(".:"));
    int d = LastPosIn(text, from, to, QStringLiteral("- "));
    if (d == 0)
        d = LastPosIn(text, from, to, QStringLiteral(".-"));
    if (d == 0)
        d = LastPosIn(text, from, to, QStringLiteral(" -"));
    // d moves one place on, from the first character of the dash pattern found to the one after
    // it.
    if (d != 0)
        ++d;
    if (c == 0 && d == 0)
        return 0;

    auto publisherFrom = [&](int start) { parts.publ = CleanLinkField(trim(range(text, start, to - 1))); };
    // A dash after the last ".:" starts the publisher after it; otherwise the publisher starts at
    // the capital after the last dash or blank before the ".:".
    if (d >= c) {
        publisherFrom(d + 1);
        return from < d ? d - 1 : d;
    }
    for (const QString& before : {QStringLiteral("-"), QStringLiteral(" ")}) {
        const int q = LastPosIn(text, from, c, before);
        if (q == 0)
            continue;
        // Example: in "Книга. - М.: Наука, 1998." the ".:" lies after the dash and " М" follows
        // the dash (CapitalAhead 2), so the publisher is "М.: Наука" and the dash's position is
        // returned as the end of the title part.
        if (const int k = CapitalAhead(text, q)) {
            publisherFrom(q + k);
            return q;
        }
    }
    return 0;
}

int ParseAuthors(QString text, int end, LinkParts& parts)
{
    if (end != 0)
        text = text.left(end);
    // The scan stops at ":", "/" or ";", or at the first initial after which AuthorListEnds sees
    // no further name; lastInitial is that initial's dot.
    int lastInitial = 0;
    for (int i = 1; i <= length(text); ++i) {
        const QChar c = at(text, i);
        if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('.') && IsInitialEnd(text, i)) {
            lastInitial = i;
            if (AuthorListEnds(text, i))
                break;
        }
    }
    if (lastInitial == 0)
        return 0;

    // The extra comma makes the loop below take the last name too: "Ivanov I., Petrov P.P." gives
    // "Ivanov I." and "Petrov P.P.".
    QString list = text.left(lastInitial) + QLatin1Char(',');
    for (const QString& conjunction : {QStringLiteral(" & "), QStringLiteral(" and "), QStringLiteral(" AND ")}) {
        const qsizetype p = list.indexOf(conjunction);
        if (p >= 0)
            list.replace(p, conjunction.size(), QStringLiteral(","));
    }
    for (qsizetype comma = list.indexOf(QLatin1Char(',')); comma >= 0; comma = list.indexOf(QLatin1Char(','))) {
        parts.authors << trim(list.left(comma));
        list.remove(0, comma + 1);
    }
    // The position just after the list, where ParseTitleSource starts.
    return lastInitial + 1;
}

int ParseTitleSource(QString text, int from, int to, LinkParts& parts)
{
    text += QStringLiteral("   ");
    // to is the publisher or year position, which belongs to neither part, so it is left out.
    if (to > from)
        --to;
    int sourceStart = 0;
    QString title;
    QString source;
    // With "//" the text between the authors and the last "//" is the title and the rest up to to
    // is the source: "Статья // Журнал" gives "Статья" and "Журнал".
    if (const int s = LastPosIn(text, from, to, QStringLiteral("//"))) {
        sourceStart = s + 2;
        source = CleanLinkField(trim(range(text, s + 2, to)));
        title = CleanLinkField(trim(range(text, FirstLetterPos(text, from, s), s - 1)));
    } else {
        // A dash after a full stop and before a capital: the Russian separator of the two.
        for (int k = to; k >= from && sourceStart == 0; --k) {
            if (at(text, k) != QLatin1Char('-'))
                continue;
            // The rightmost dash that InitialAhead accepts splits them; the source starts at the
            // capital after it.
            if (const int distance = InitialAhead(text, k)) {
                sourceStart = k + distance;
                source = CleanLinkField(trim(range(text, sourceStart, to)));
                title = CleanLinkField(
                    trim(range(text, FirstLetterPos(text, from, sourceStart), sourceStart - 1)));
            }
        }
        // No separator: everything is title, source stays empty and 0 is returned.
        if (sourceStart == 0)
            title = CleanLinkField(trim(range(text, from, to)));
    }
    parts.title = title;
    parts.source = source;
    return sourceStart;
}

int FindVolume(QString text, int from, LinkParts& parts)
{
    text += QLatin1Char(' ');
    QString key;
    const int p = firstKey(text, from, kVolumeKeys, &key);
    if (p == 0)
        return 0;
    // The value may start with a digit or I, V, X, after blanks or other characters but before any
    // "." or ",".
    const int start =
        valueStart(text, p + length(key), [](QChar c) { return IsDigit(c) || IsRomanDigit(c); });
    if (start == 0)
        return 0;
    int i = start;
    for (QChar c = at(text, i); IsDigit(c) || IsRomanDigit(c) || c == QLatin1Char('/') || c == QLatin1Char('-');
         c = at(text, ++i)) {
    }
    QString volume = range(text, start, i - 1);
    // Example: "T. 12-13/" gives "12-13": digits, Roman letters, "/" and "-" are read, then
    // trailing "/" and "-" are dropped.
    while (!volume.isEmpty() && (volume.back() == QLatin1Char('/') || volume.back() == QLatin1Char('-')))
        volume.chop(1);
    if (volume.isEmpty())
        return 0;
    parts.volume = volume;
    // The volume's last position, so FindNumber starts right after it.
    return start + length(volume) - 1;
}

int FindNumber(QString text, int from, LinkParts& parts)
{
    text += QLatin1Char(' ');
    QString key;
    const int p = firstKey(text, from, kNumberKeys, &key);
    if (p == 0)
        return 0;
    const int start = valueStart(text, p + length(key), [](QChar c) { return IsDigit(c); });
    if (start == 0)
        return 0;
    static const QString goesOn = QStringLiteral("/- ()");
    int i = start;
    // Blanks, "(", ")", "/" and "-" continue the number: "No. 3 (45)." reads "3 (45)" and stops at
    // the ".".
    for (QChar c = at(text, i); IsDigit(c) || (!c.isNull() && goesOn.contains(c)); c = at(text, ++i)) {
    }
    const QString number = CleanLinkField(range(text, start, i - 1));
    if (number.isEmpty())
        return 0;
    parts.number = number;
    // Counted from the cleaned number, which CleanLinkField may have shortened at its end.
    return start + length(number) - 1;
}

int FindIssueMonth(QString text, int from, LinkParts& parts)
{
    text += QLatin1Char(' ');
    int p = 0;
    QString name;
    for (const QString& written : kIssueNames) {
        QString capitalised = written;
        capitalised[0] = capitalised[0].toUpper();
        // Each stem is tried as written, then capitalised; the first stem in list order that
        // occurs wins.
        for (const QString& form : {written, capitalised}) {
            if ((p = PosFrom(text, from, 0, form)) != 0) {
                name = form;
                break;
            }
        }
        if (p != 0)
            break;
    }
    if (p == 0)
        return 0;
    // The issue text starts after the last "-" (else ".") before the name and ends at the first
    // "." after it: "1998. - Янв." stores "Янв." in parts.number.
    int start = LastPosIn(text, from, p, QStringLiteral("-"));
    if (start == 0)
        start = LastPosIn(text, from, p, QStringLiteral("."));
    if (start == 0)
        return 0;
    const int end = PosFrom(text, p + length(name), 0, QStringLiteral("."));
    if (end == 0)
        return 0;
    parts.number = CleanLinkField(trim(range(text, start + 1, end)));
    return end;
}

int FindPages(QString text, int from, LinkParts& parts)
{
    text += QStringLiteral("   ");
    QString key;
    const int p = firstKey(text, from, kPageKeys, &key);
    if (p == 0)
        return 0;

    // A page count before the key (256 с.).
    int back = p - 1;
    // Blanks before the key are skipped to see whether a page count stands there.
    while (at(text, back) == QLatin1Char(' '))
        --back;
    // Example: "1998. - 256 с." has "256" before the key, so the pages run from after the dash up
    // to the key, and the return is the key's last character.
    if (IsDigit(at(text, back)) || IsRomanDigit(at(text, back))) {
        int start = LastPosIn(text, from, p, QStringLiteral("-"));
        if (start == 0)
            start = LastPosIn(text, from, p, QStringLiteral("."));
        start = start == 0 ? from : start + 1;
        parts.pages = CleanLinkField(trim(range(text, start, p - 1)));
        return p + length(key) - 1;
    }

    // Pages after the key (С. 5-10, P. 12): only blanks and "[" before the first digit.
    const int start = p + length(key);
    int i = start;
    // Only blanks and "[" may precede the first digit: "С. 5-10." gives "5-10", up to the next
    // "."; "С. т. 5" gives 0.
    for (; i <= length(text) && !IsDigit(at(text, i)) && !IsRomanDigit(at(text, i)); ++i)
        if (at(text, i) != QLatin1Char(' ') && at(text, i) != QLatin1Char('['))
            return 0;
    if (i > length(text))
        return 0;
    const int dot = PosFrom(text, start, 0, QStringLiteral("."));
    const int end = dot != 0 ? dot - 1 : length(text);
    parts.pages = CleanLinkField(trim(range(text, start, end)));
    // The return is the closing ".", or the end of the padded text when there is none.
    return dot != 0 ? dot : length(text);
}

void PutUnparsed(const QString& text, int from, LinkParts& parts)
{
    // The tail from from, clamped to 1, is kept as one unparsed piece.
    parts.unparsed << text.mid(std::max(from, 1) - 1);
}

bool ParseLinkText(const QString& text, LinkParts& parts)
{
    bool found = true;
    // The URL is sought in the whole text; its return value is not used.
    FindUrl(text, parts);
    int after = 0;
    // Without a year nothing else is sought: the whole text goes to unparsed and the result is
    // false.
    if (const int year = FindYear(text, after, parts); year == 0) {
        PutUnparsed(text, 1, parts);
        found = false;
    } else {
        // With no publisher its search end, the year, bounds the authors and the title.
        int publisher = FindPublisher(text, 1, year, parts);
        if (publisher == 0)
            publisher = year;
        int authorsEnd = ParseAuthors(text, publisher, parts);
        if (authorsEnd == 0)
            authorsEnd = 1;
        ParseTitleSource(text, authorsEnd, publisher, parts);
        // The later searches start after the year, each after the previous hit; a month is sought
        // only when FindNumber finds nothing.
        const int volume = FindVolume(text, after, parts);
        int pos = volume != 0 ? volume + 1 : after;
        if (const int number = FindNumber(text, pos, parts); number != 0) {
            pos = number + 1;
        } else if (const int issue = FindIssueMonth(text, pos, parts); issue != 0) {
            pos = issue + 1;
        }
        // Text from pos on is kept as unparsed when no pages are found.
        if (FindPages(text, pos, parts) == 0)
            PutUnparsed(text, pos, parts);
    }
    // A title that is only "et al." or "и др." after trimming is cleared.
    if (kEmptyTitles.contains(trim(parts.title)))
        parts.title.clear();
    return found;
}

}  // namespace bw::link
