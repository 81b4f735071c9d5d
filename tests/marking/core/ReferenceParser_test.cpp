/*
 * Tests the reference parser from its smallest helpers up. The groups cover normalising the line
 * with replayable replacements, character classes, 1-based position searches, and the initial and
 * author-list tests. They then cover finding the year and the URL, and finally ParseLinkText
 * spreading whole references over LinkParts. Most groups are parameterised with one struct per
 * case, and each case builds fresh inputs, so cases share no state.
 */
#include "marking/core/ReferenceParser.h"

#include <gtest/gtest.h>

using namespace bw::link;

namespace {

// Test texts are written in UTF-8 source and decoded here before they reach the parser.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Results are compared as UTF-8 std::string so that a failing expectation prints readable text.
std::string s(const QString& text)
{
    return text.toStdString();
}

// --- Normalisation -----------------------------------------------------------------------

struct NormalizeCase
{
    const char* in;
    const char* out;
};

class ReferenceParserNormalize : public ::testing::TestWithParam<NormalizeCase>
{
};

TEST_P(ReferenceParserNormalize, GivesTheLineAndReplacementsThatMakeIt)
{
    const Normalized n = NormalizeLinkText(q(GetParam().in));
    EXPECT_EQ(s(n.text), GetParam().out);
    // The replacements, made one after the other on the original line, give the same text
    // (the dialog makes them in the rich edit to keep the formatting).
    QString replayed = q(GetParam().in);
    // QString::replace counts from 0, unlike the 1-based helpers below. Each start is taken in the
    // text as the earlier replacements left it, so the replacements must be applied in their
    // stored order.
    for (const Replacement& r : n.replacements)
        replayed.replace(r.start, r.length, r.text);
    EXPECT_EQ(s(replayed), GetParam().out);
}

// Cases cover dash and no-break-space replacement, collapsing of blank runs and removal of one
// lead-in near the start. A lead-in is removed together with everything before it and the blank
// after it, leaving one leading blank, as "1. См.: Иванов" gives " Иванов".
INSTANTIATE_TEST_SUITE_P(
    ReferenceParser, ReferenceParserNormalize,
    ::testing::Values(NormalizeCase{"Книга \u2013 М. \u2014 2001", "Книга - М. - 2001"},
                      NormalizeCase{"a\u00A0b", "a b"},
                      NormalizeCase{"a  b   c", "a b c"},
                      NormalizeCase{"a b", "a b"},
                      // A run at the end stays; a no-break space ends a run and becomes a blank.
                      NormalizeCase{"ab  ", "ab  "},
                      NormalizeCase{"a  \u00A0b", "a  b"},
                      NormalizeCase{"a   \u2014  b", "a - b"},
                      NormalizeCase{"Цит. по: Иванов И.И.", " Иванов И.И."},
                      NormalizeCase{"1. См.: Иванов", " Иванов"},
                      NormalizeCase{"1234567Цит. по: X", " X"},
                      // Position 9 or later: the lead-in stays.
                      NormalizeCase{"12345678Цит. по: X", "12345678Цит. по: X"},
                      NormalizeCase{"Cp.: Latin", " Latin"},
                      NormalizeCase{"Ср.: Cyrillic", " Cyrillic"},
                      // Only the first lead-in of the list that stands early is removed.
                      NormalizeCase{"In: См.: X", " См.: X"},
                      NormalizeCase{"См., напр.:  X", " X"},
                      NormalizeCase{"", ""}));

// --- Helpers -------------------------------------------------------------------------------

TEST(ReferenceParserHelpers, CharacterClassesFollowTheWindows1251Codes)
{
    EXPECT_TRUE(IsCyrUpper(QChar(u'Я')));
    EXPECT_TRUE(IsCyrUpper(QChar(u'Ё')));  // 0xA8, outside the code page's letter run
    EXPECT_FALSE(IsCyrLower(QChar(u'Ё')));
    EXPECT_TRUE(IsCyrLower(QChar(u'а')));
    EXPECT_TRUE(IsCyrLower(QChar(u'ё')));  // 0xB8
    EXPECT_TRUE(IsLetter(QChar(u'ё')));
    EXPECT_TRUE(IsLetter(QChar(u'z')));
    // IsLetter refuses signs and characters with no windows-1251 code, but accepts Latin and
    // Cyrillic letters.
    EXPECT_FALSE(IsLetter(QChar(u'№')));
    EXPECT_FALSE(IsLetter(QChar(u'中')));   // no windows-1251 code: "?"
    EXPECT_TRUE(IsRomanDigit(QChar(u'X')));
    EXPECT_FALSE(IsRomanDigit(QChar(u'L')));
    EXPECT_TRUE(IsCapital(QChar(u'Q')));
    EXPECT_FALSE(IsCapital(QChar(u'q')));
}

TEST(ReferenceParserHelpers, CleanAndTrim)
{
    // CleanLinkField trims blanks, trailing commas and signs, keeps a final dot and drops an "В
    // кн.:" lead-in; an empty text stays empty.
    EXPECT_EQ(s(CleanLinkField(q(" Наука, "))), "Наука");
    EXPECT_EQ(s(CleanLinkField(q("abc -/(;"))), "abc");
    EXPECT_EQ(s(CleanLinkField(q("Журнал."))), "Журнал.");
    EXPECT_EQ(s(CleanLinkField(q("В кн.: Сборник статей"))), "Сборник статей");
    EXPECT_EQ(s(CleanLinkField(q(""))), "");
    // TrimTrailingNonLetters treats digits and slashes as non-letters too, so the trailing "12/"
    // goes and an all-digit text becomes empty.
    EXPECT_EQ(s(TrimTrailingNonLetters(q(" http://a.ru/p12/ "))), "http://a.ru/p");
    EXPECT_EQ(s(TrimTrailingNonLetters(q("123"))), "");
}

TEST(ReferenceParserHelpers, PositionsAreOneBasedAndKeysLieWhollyInTheRange)
{
    const QString t = q("ab-cd-ef");
    // Start 0 behaves like 1, and limit 0 means up to the end; the "-" at index 2 is reported as
    // 3.
    EXPECT_EQ(PosFrom(t, 0, 0, q("-")), 3);
    EXPECT_EQ(PosFrom(t, 4, 0, q("-")), 6);
    // A key counts only if it ends at or before the limit.
    EXPECT_EQ(PosFrom(t, 1, 5, q("cd-")), 0);  // would end at 6
    EXPECT_EQ(PosFrom(t, 1, 6, q("cd-")), 4);
    EXPECT_EQ(PosFrom(t, 9, 0, q("f")), 0);
    EXPECT_EQ(PosFrom(t, 5, 2, q("c")), 0);
    // LastPosIn gives the last start within the range: with limit 5 the "-" at 6 is out, which
    // leaves 3.
    EXPECT_EQ(LastPosIn(t, 1, 0, q("-")), 6);
    EXPECT_EQ(LastPosIn(t, 1, 5, q("-")), 3);
    EXPECT_EQ(LastPosIn(q("aaa"), 1, 0, q("aa")), 2);  // overlapping hits
    EXPECT_EQ(LastPosIn(t, 1, 0, q("x")), 0);
    // FirstLetterPos gives the first letter in the range ("A" at 5, after digits, a blank and «),
    // or the range end when there is none.
    EXPECT_EQ(FirstLetterPos(q("12 «Ab"), 1, 6), 5);
    EXPECT_EQ(FirstLetterPos(q("12345"), 1, 4), 4);
}

struct AtCase
{
    const char* text;
    // 1-based position of the dot being tested.
    int p;
    int expected;
};

class ReferenceParserInitialEnd : public ::testing::TestWithParam<AtCase>
{
};

TEST_P(ReferenceParserInitialEnd, TellsTheDotOfAnInitial)
{
    EXPECT_EQ(IsInitialEnd(q(GetParam().text), GetParam().p), GetParam().expected != 0) << GetParam().text;
}

// A dot ends an initial after a capital, a two-letter pair such as Yu, or a hyphenated pair like
// Ю.-Ф. It does not end one after a word, a lower-case or mixed-script pair, or an initial at the
// very start.
INSTANTIATE_TEST_SUITE_P(ReferenceParser, ReferenceParserInitialEnd,
                         ::testing::Values(AtCase{"Иванов И.И.", 9, 1}, AtCase{"Иванов И.И.", 11, 1},
                                           AtCase{"Ли Ю.-Ф.", 8, 1}, AtCase{"Smith Yu.", 9, 1},
                                           AtCase{"Smith A.Yu.", 11, 1}, AtCase{"Статья.", 7, 0},
                                           AtCase{"Smith yu.", 9, 0}, AtCase{"Smith Юu.", 9, 0},
                                           AtCase{"И.И.", 2, 0}));

class ReferenceParserListEnds : public ::testing::TestWithParam<AtCase>
{
};

// AuthorListEnds is false while a comma, another initial, a hyphenated initial, "&" or "and" in
// any case follows. It is true before an ordinary word or at the end, and "Andes" counts as a
// word.
TEST_P(ReferenceParserListEnds, GoesOnOverFurtherInitialsAndAuthors)
{
    EXPECT_EQ(AuthorListEnds(q(GetParam().text), GetParam().p), GetParam().expected != 0) << GetParam().text;
}

// The dot is always at position 2; what follows it decides.
INSTANTIATE_TEST_SUITE_P(ReferenceParser, ReferenceParserListEnds,
                         ::testing::Values(AtCase{"И., Петров", 2, 0}, AtCase{"И. , Петров", 2, 0},
                                           AtCase{"И.П.", 2, 0}, AtCase{"И. П.", 2, 0}, AtCase{"И.-П.", 2, 0},
                                           AtCase{"И.Ян.", 2, 0}, AtCase{"И. Ян.", 2, 0},
                                           AtCase{"И. -П.", 2, 0}, AtCase{"J. & K.", 2, 0},
                                           AtCase{"J. and K.", 2, 0}, AtCase{"J. AND K.", 2, 0},
                                           AtCase{"И. Книга", 2, 1}, AtCase{"J. Andes", 2, 1},
                                           AtCase{"И.", 2, 1}));

TEST(ReferenceParserHelpers, CapitalAndInitialAhead)
{
    // CapitalAhead gives the distance from p to a capital reached across the character at p plus
    // at most one hyphen and one blank. Two blanks, a lower-case letter or no letter give 0.
    EXPECT_EQ(CapitalAhead(q("-М"), 1), 1);
    EXPECT_EQ(CapitalAhead(q("- М"), 1), 2);
    EXPECT_EQ(CapitalAhead(q(" -М"), 1), 2);
    EXPECT_EQ(CapitalAhead(q("x  М"), 1), 0);
    EXPECT_EQ(CapitalAhead(q("x- М"), 1), 3);
    EXPECT_EQ(CapitalAhead(q("-м"), 1), 0);
    EXPECT_EQ(CapitalAhead(q("-"), 1), 0);
    // InitialAhead measures from the hyphen at p to the capital. It gives 0 when the letter before
    // has no dot or the letter after is lower-case.
    EXPECT_EQ(InitialAhead(q("а.-Ж"), 3), 1);
    EXPECT_EQ(InitialAhead(q("а. - Ж"), 4), 2);
    EXPECT_EQ(InitialAhead(q("а - Ж"), 3), 0);
    EXPECT_EQ(InitialAhead(q("а. - ж"), 4), 0);
}

// --- Year ------------------------------------------------------------------------------------

struct YearCase
{
    const char* text;
    const char* year;  // "" when none is found
    // 1-based start of the year, bracket included, or 0 when none is found.
    int position;
    // Position just past the year's last character; it is checked only when a year was found.
    int after;
};

class ReferenceParserYear : public ::testing::TestWithParam<YearCase>
{
};

TEST_P(ReferenceParserYear, FindsTheYearAndItsExtent)
{
    LinkParts parts;
    int after = 0;
    const int position = FindYear(q(GetParam().text), after, parts);
    EXPECT_EQ(s(parts.year), GetParam().year) << GetParam().text;
    EXPECT_EQ(position, GetParam().position) << GetParam().text;
    if (position != 0)
        EXPECT_EQ(after, GetParam().after) << GetParam().text;
}

// A comma right after a year, an unmatched "]", more than four digits and years below 1800 are
// refused. A short "/99" or "-9" suffix or a full second year joins the year, while "/999" is cut
// off. For "1999. 2001, 2002" the result is 1999, because 2001 has a comma and the final 2002 is
// not taken.
INSTANTIATE_TEST_SUITE_P(
    ReferenceParser, ReferenceParserYear,
    ::testing::Values(YearCase{"М., 2001.", "2001", 5, 9},
                      YearCase{"М., 2001, 256 с.", "", 0, 0},      // a comma after it
                      YearCase{"М., [2001] 256 с.", "[2001]", 5, 11},
                      YearCase{"М., 2001] 256 с.", "", 0, 0},      // "]" without "["
                      YearCase{"М., 1998/99.", "1998/99", 5, 12},
                      YearCase{"М., 1998-9.", "1998-9", 5, 11},
                      YearCase{"М., 1998/999.", "1998", 5, 9},     // suffix too long
                      YearCase{"М., 1998-1999.", "1998-1999", 5, 14},
                      YearCase{"М., 1998/1999.", "1998/1999", 5, 14},
                      YearCase{"М., [1998-1999] 12 с.", "[1998-1999]", 5, 16},
                      YearCase{"М., [1998-99] 12 с.", "[1998-99]", 5, 14},
                      YearCase{"1799.", "", 0, 0},
                      YearCase{"2021.", "2021", 1, 5},  // a fixed last year would refuse today's references
                      YearCase{"2999.", "", 0, 0},
                      YearCase{"1800.", "1800", 1, 5},
                      YearCase{"2020.", "2020", 1, 5},
                      YearCase{"12345.", "", 0, 0},
                      // The last acceptable candidate wins.
                      YearCase{"1990 г. Изд. 2001.", "2001", 14, 18},
                      YearCase{"2001, 1999.", "1999", 7, 11},
                      YearCase{"1999. 2001, 2002", "1999", 1, 5},
                      YearCase{"no digits", "", 0, 0}));

// --- URL -------------------------------------------------------------------------------------

TEST(ReferenceParserUrl, TakesTheWordOfThePrefixWithoutTrailingNonLetters)
{
    struct Case
    {
        const char* text;
        const char* url;
        int position;
    };
    // The position is where the prefix starts, in either case, but the URL is the whole
    // blank-delimited word around it with trailing non-letters cut ("page1/" ends as "page"). A
    // word that is only the prefix gives a position but no URL.
    const Case cases[] = {
        {"См. http://site.ru/page1/ 2001.", "http://site.ru/page", 5},
        {"Файл FTP://FILES.ORG/pub", "FTP://FILES.ORG/pub", 6},
        {"Адрес:www.site.ru, 2001", "Адрес:www.site.ru", 7},
        {"Просто www и всё", "", 8},  // nothing but the prefix
        {"Нет адреса", "", 0},
    };
    for (const Case& c : cases) {
        LinkParts parts;
        EXPECT_EQ(FindUrl(q(c.text), parts), c.position) << c.text;
        EXPECT_EQ(s(parts.url), c.url) << c.text;
    }
}

// --- Whole references --------------------------------------------------------------------

struct ParseCase
{
    const char* text;
    std::vector<const char*> authors;
    const char* title;
    const char* source;
    const char* publ;
    const char* year;
    const char* volume;
    const char* number;
    const char* pages;
    const char* url;
    std::vector<const char*> unparsed;
};

class ReferenceParserParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ReferenceParserParse, DistributesTheReferenceOverItsParts)
{
    const ParseCase& c = GetParam();
    LinkParts parts;
    const bool yearFound = ParseLinkText(q(c.text), parts);
    // ParseLinkText reports whether it found a year, so every case with an empty year expects
    // false.
    EXPECT_EQ(yearFound, *c.year != 0);
    QStringList authors;
    for (const char* a : c.authors)
        authors << q(a);
    QStringList unparsed;
    for (const char* u : c.unparsed)
        unparsed << q(u);
    EXPECT_EQ(parts.authors, authors);
    EXPECT_EQ(s(parts.title), c.title);
    EXPECT_EQ(s(parts.source), c.source);
    EXPECT_EQ(s(parts.publ), c.publ);
    EXPECT_EQ(s(parts.year), c.year);
    EXPECT_EQ(s(parts.volume), c.volume);
    EXPECT_EQ(s(parts.number), c.number);
    EXPECT_EQ(s(parts.pages), c.pages);
    EXPECT_EQ(s(parts.url), c.url);
    EXPECT_EQ(parts.unparsed, unparsed);
}

// Without a year, authors and all other fields stay empty and the whole line becomes one unparsed
// piece; only the URL is still taken. An empty line gives one empty piece.
INSTANTIATE_TEST_SUITE_P(
    ReferenceParser, ReferenceParserParse,
    ::testing::Values(
        // A journal article: authors, title, "//", the journal, year, volume, number, pages.
        ParseCase{"Иванов И.И., Петров П.П. Название статьи // Вестник науки. - 2001. - Т. 5, № 3. - С. 12-15.",
                  {"Иванов И.И.", "Петров П.П."}, "Название статьи", "Вестник науки.", "", "2001", "5", "3",
                  "12-15", "", {}},
        // A book: place and publisher after the dash, the page count before "с.".
        ParseCase{"Сидоров А.Б. История края. - М.: Наука, 1999. - 256 с.", {"Сидоров А.Б."}, "История края.", "",
                  "М.: Наука", "1999", "", "", "256", "", {}},
        // Western style, authors joined by "and".
        ParseCase{"Smith J. and Brown K. Title of paper // J. Chem. Phys. - 1999. - Vol. 12, No. 3. - P. 45-50.",
                  {"Smith J.", "Brown K."}, "Title of paper", "J. Chem. Phys.", "", "1999", "12", "3", "45-50",
                  "", {}},
        // The Russian dash separator of title and source, and a number with a slash.
        ParseCase{"Кузнецов В. Очерк. - Сборник трудов. - 2003. - Вып. 2/3. - С. 7.", {"Кузнецов В."}, "Очерк.",
                  "Сборник трудов.", "", "2003", "", "2/3", "7", "", {}},
        // An issue given by a capitalised month abbreviation.
        ParseCase{"Петров П.П. Статья // Журнал. - 2005. - Jan. - P. 5.", {"Петров П.П."}, "Статья", "Журнал.",
                  "", "2005", "", "Jan.", "5", "", {}},
        // No page key: the rest goes to the unparsed text; the URL stays in the text.
        ParseCase{"Орлов О.О. Сайт. - 2010. - Режим доступа: http://site.ru/a1/", {"Орлов О.О."}, "Сайт.", "",
                  "", "2010", "", "", "", "http://site.ru/a", {". - Режим доступа: http://site.ru/a1/"}},
        // A title of "et al." only is no title.
        ParseCase{"Smith J. et al. // Nature. - 2001. - P. 5.", {"Smith J."}, "", "Nature.", "", "2001", "", "",
                  "5", "", {}},
        // No year: the whole reference is unparsed, only the URL is taken.
        ParseCase{"Иванов И.И. Книга без года. www.book.ru", {}, "", "", "", "", "", "", "", "www.book.ru",
                  {"Иванов И.И. Книга без года. www.book.ru"}},
        ParseCase{"Иванов И.И. Книга. М., 2001, 100 с.", {}, "", "", "", "", "", "", "", "",
                  {"Иванов И.И. Книга. М., 2001, 100 с."}},
        // Without initials there are no authors; the title runs from the start.
        ParseCase{"Словарь. - СПб.: Лань, 2004. - 300 с.", {}, "Словарь.", "", "СПб.: Лань", "2004", "", "",
                  "300", "", {}},
        // Foreign names with letters windows-1251 has not.
        ParseCase{"Müller J., Gödel K. Déjà vu // J. Math. - 2005. - Vol. 3. - P. 1-9.", {"Müller J.", "Gödel K."},
                  "Déjà vu", "J. Math.", "", "2005", "3", "", "1-9", "", {}},
        ParseCase{"", {}, "", "", "", "", "", "", "", "", {""}}));

}  // namespace
