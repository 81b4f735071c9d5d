/*
 * Tests bw::RegExpr and RegMatch, which take a pattern and a subject either as QString or as
 * windows-1251 bytes and give the same results for both. The cases fix the matching rules: a dot
 * crosses line ends, ^ and $ hold only at the ends of the subject, Cyrillic letter ranges take in
 * Ё and ё, \w is ASCII only, and \s leaves out VT. Further tests cover errors reported against the
 * caller's own pattern, iteration with matchNext, group offsets and 1-based positions,
 * substitution templates, replace-all, and byte subjects that contain NUL.
 */
#include "platform/core/RegExpr.h"

#include "platform/core/CodePages.h"

#include <QList>

#include <gtest/gtest.h>

using bw::RegExpr;
using bw::RegMatch;

namespace {

// Builds the byte form of a case, so each subject can be matched a second time as windows-1251
// bytes.
QByteArray cp1251(const char16_t* text)
{
    return bw::cp::toCp1251Bytes(QString::fromUtf16(text));
}

struct FindCase
{
    const char* name;
    const char16_t* pattern;
    const char16_t* subject;
    // A 0-based index into the subject; when there is no match, length stays 0.
    qsizetype offset;  // -1: no match
    qsizetype length;
};

}  // namespace

TEST(RegExpr, FirstMatchFollowsTheProgramsRules)
{
    // Ё (U+0401) lies outside the Unicode run А..я (U+0410 to U+044F), yet the ranges here still
    // take it. For example, [а-я]+ on "xёлка" gives offset 1, length 4. [A-z] takes '_', because
    // ASCII places it between Z and a.
    const FindCase cases[] = {
        {"dot matches LF", u"a.b", u"a\nb", 0, 3},
        {"dot matches CR", u"a.b", u"a\rb", 0, 3},
        {"case-sensitive", u"abc", u"ABC", -1, 0},
        {"caret only at start", u"^b", u"a\nb", -1, 0},
        {"caret at start", u"^a", u"ab", 0, 1},
        {"dollar only at end", u"a$", u"a\n", -1, 0},
        {"greedy", u"a+", u"baaa", 1, 3},
        {"leftmost wins", u"b|ab", u"xab", 1, 2},
        {"capitals with Yo", u"[А-Я]", u"xЁ", 1, 1},
        {"small letters with yo", u"[а-я]+", u"xёлка", 1, 4},
        {"negated capitals exclude Yo", u"[^А-Я]", u"ЁЖx", 2, 1},
        {"A-ya takes every Cyrillic letter, Yo included", u"[А-я]+", u"xЁДаё", 1, 4},
        {"negated A-ya excludes Yo", u"[^А-я]", u"ёЁx", 2, 1},
        {"Latin A-z includes underscore", u"[A-z]", u"1_", 1, 1},
        {"dash first is literal", u"[-A-Z]+", u"x-AB", 1, 3},
        {"bracket first is literal", u"[]a]+", u"x]a", 1, 2},
        {"quoted bracket is no class", u"\\Q[\\E[А-Я]", u"[Ё", 0, 2},
        {"word is ASCII only", u"\\w", u"йx", 1, 1},
        {"space excludes VT", u"\\s", u"\vx\f", 2, 1},
        {"space class excludes VT", u"[\\s]", u"\v\r", 1, 1},
        {"non-space takes VT", u"\\S", u" \v", 1, 1},
        {"digits", u"\\d+", u"ab123c", 2, 3},
        {"non-digits", u"\\D+", u"12ab3", 2, 2},
        {"surname and initial", u"[A-ZА-Я][-A-zА-я]+[\\t ]+[A-ZА-Я]([a-zа-я])?[.]",
         u"1. Ёлкин Ё. Книга", 3, 8},
        {"numbering prefix", u"^[\\t ]*(\\[)?[\\t ]*[1-9]\\d?(\\])?(\\.)?[\\t ]+И", u"[12] И", 0, 6},
        {"zero is no numbering", u"^[\\t ]*(\\[)?[\\t ]*[1-9]\\d?(\\])?(\\.)?[\\t ]+И", u"0. И", -1, 0},
        {"patent", u"(Pat\\.|Patent|Пат\\.|Патент).*(\\d|/){7}", u"3. Пат. 2123456 РФ", 3, 12},
        {"file-name numbers", u"\\d+\\D+\\d+\\D*", u"art_007-015", 4, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegExpr re(QString::fromUtf16(c.pattern));
        ASSERT_TRUE(re.isValid()) << re.errorMessage().toStdString();
        const RegMatch m = re.match(QString::fromUtf16(c.subject));
        // position is offset + 1, so a failed match has position 0. The byte subject must give the
        // same position, since windows-1251 uses one byte per character.
        EXPECT_EQ(m.offset(), c.offset);
        EXPECT_EQ(m.length(), c.length);
        EXPECT_EQ(m.position(), c.offset + 1);
        EXPECT_EQ(re.position(cp1251(c.subject)), c.offset + 1);
    }
}

TEST(RegExpr, BadPatternsAreReportedNotFatal)
{
    struct Case
    {
        QByteArray pattern;
        qsizetype errorOffset;
    } cases[] = {
        {"(", 1},
        {"[a", 2},
        {"a{2,1}", 5},
        {"\\", 1},
        {cp1251(u"[А-Я]("), 6},  // reported against the caller's pattern, not the rewritten one
        {"\\s(", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        // Each bad pattern yields an object whose match never succeeds and whose replace returns
        // the subject unchanged.
        const RegExpr re(c.pattern);
        EXPECT_FALSE(re.isValid());
        EXPECT_FALSE(re.errorMessage().isEmpty());
        EXPECT_EQ(re.errorOffset(), c.errorOffset);
        EXPECT_FALSE(re.match(QByteArray("((([a")).hasMatch());
        EXPECT_EQ(re.replace(QByteArray("abc"), QByteArray("x")), QByteArray("abc"));
    }

    // Ω has no windows-1251 byte, so the pattern is refused, and errorOffset 1 points at that
    // character.
    const RegExpr notInCp1251(QStringLiteral("aΩ"));
    EXPECT_FALSE(notInCp1251.isValid());
    EXPECT_EQ(notInCp1251.errorOffset(), 1);

    const RegExpr none;
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(none.match(QByteArray("x")).hasMatch());

    const RegExpr valid(QByteArray("a"));
    EXPECT_TRUE(valid.errorMessage().isEmpty());
    EXPECT_EQ(valid.errorOffset(), -1);
}

TEST(RegExpr, NextMatchContinuesAfterThePreviousOne)
{
    struct Case
    {
        const char* pattern;
        QByteArray subject;
        QList<QByteArray> matches;
    } cases[] = {
        {"\\d+", "v3_12-19.pdf", {"3", "12", "19"}},
        {"\\d+", "intro", {}},
        {"x*", "ab", {"", "", ""}},  // an empty match moves on by one byte
        {"^a", "aaa", {"a"}},        // "^" does not match again at a later start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const RegExpr re{QByteArray(c.pattern)};
        QList<QByteArray> found;
        // The cap of 10 stops the loop even if an empty match ever failed to move on.
        for (RegMatch m = re.match(c.subject); m && found.size() < 10; m = re.matchNext(m))
            found.append(m.captured());
        EXPECT_EQ(found, c.matches);
    }
    EXPECT_FALSE(RegExpr(QByteArray("a")).matchNext(RegMatch()).hasMatch());
    // A start offset past the end of the one-byte subject finds nothing.
    EXPECT_FALSE(RegExpr(QByteArray("a")).match(QByteArray("a"), 2).hasMatch());
}

TEST(RegExpr, GroupsAndSubstitution)
{
    const RegExpr re(QByteArray("(\\d+)(x)?-(\\d+)"));
    // Worked case: group 1 "12" starts at offset 2; group 3 "19" starts at offset 5, so its
    // position is 6. The match ends at offset 7, which is 2 plus its length of 5.
    const RegMatch m = re.match(QByteArray("p 12-19 q"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m.groupCount(), 3);
    EXPECT_EQ(m.offset(1), 2);
    EXPECT_EQ(m.position(3), 6);
    EXPECT_EQ(m.offset(2), -1);  // took no part
    EXPECT_EQ(m.position(2), 0);
    EXPECT_EQ(m.length(2), 0);
    // A group number beyond groupCount reports -1, the same as a group that took no part.
    EXPECT_EQ(m.offset(7), -1);
    EXPECT_EQ(m.end(), 7);

    // $& and $0 stand for the whole match, and $n or ${n} for a group. An absent or out-of-range
    // group gives an empty string. $$ gives a literal $, a $ that no number or & follows stays as
    // written, and a backslash is copied as is.
    const struct
    {
        QByteArray templ;
        QByteArray result;
    } cases[] = {
        {"$&", "12-19"},
        {"$0", "12-19"},
        {"[$3..$1]", "[19..12]"},
        {"${3}", "19"},
        {"<$2>", "<>"},
        {"$9", ""},
        {"$$1 $x ${z}", "$1 $x ${z}"},
        {"\\par $&", "\\par 12-19"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.substitute(c.templ), c.result) << c.templ.toStdString();

    // A match with no result turns every reference into an empty string.
    EXPECT_EQ(RegMatch().substitute(QByteArray("a$&b")), QByteArray("ab"));
}

TEST(RegExpr, ReplaceEveryMatch)
{
    EXPECT_EQ(RegExpr(QByteArray("(\\d+)")).replace(QByteArray("a1b22"), QByteArray("<$1>")),
              QByteArray("a<1>b<22>"));
    EXPECT_EQ(RegExpr(QStringLiteral("[а-я]+")).replace(QStringLiteral("ёж И ель"), QStringLiteral("[$&]")),
              QStringLiteral("[ёж] И [ель]"));
    // The lowercase ё is skipped and the match starts at the capital Ё, which shows that [А-Я]
    // takes Ё.
    const RegMatch m = RegExpr(QStringLiteral("[А-Я]+")).match(QStringLiteral("ёЁЖИК"));
    EXPECT_EQ(m.capturedText(), QStringLiteral("ЁЖИК"));
    EXPECT_EQ(m.substitute(QStringLiteral("«$&»")), QStringLiteral("«ЁЖИК»"));
}

TEST(RegExpr, BinarySubjectsAndCopies)
{
    // A four-byte subject with an embedded NUL and a 0xff byte; "b.$" matches at offset 2, with
    // the dot taking 0xff.
    const QByteArray subject("a\0b\xff", 4);
    const RegExpr re(QByteArray("b.$"));
    EXPECT_EQ(re.match(subject).offset(), 2);
    const RegExpr copy = re;
    EXPECT_EQ(copy.match(subject).captured(), QByteArray("b\xff"));
    // The \x00 escape matches the NUL inside the subject.
    EXPECT_TRUE(RegExpr(QByteArray("a\\x00b", 6)).match(subject).hasMatch());
}
