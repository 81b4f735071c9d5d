/*
 * Checks the rubric classification core: the built-in table and its lookup, the tree built from
 * the table or from added rows, and reading codes from stored labels. It also checks the rule for
 * which listed rubrics a choice removes, and the title order. A code has four digits: nodeCode(2,
 * 21) is 221 and nodeCode(nullopt, 2) is 200. So the first two digits name the section and the
 * last two the subsection within it.
 */
#include "rubricator/core/Rubrics.h"

#include "platform/core/CodePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace bw::rubrics;

namespace {

const RubricSection* sectionOf(const RubricTree& tree, int data)
{
    // This is a linear search by section data, returning null when no section has it.
    for (const RubricSection& s : tree.sections())
        if (s.data == data)
            return &s;
    return nullptr;
}

}  // namespace

TEST(Rubrics, TableHoldsTheWholeClassification)
{
    const auto rubrics = table();
    ASSERT_EQ(rubrics.size(), size_t(kRubricCount));
    std::map<int, int> subsections;  // section -> number of subsections
    std::set<int> sections;
    int previous = -1;
    // Codes must rise strictly, so each is distinct. Each title must be non-blank, at most 135
    // characters long, and fit CP1251. A section is recorded with a zero count when it is met, so
    // empty sections still count, and a subsection must come after its section.
    for (const Rubric& r : rubrics) {
        const QString title = r.titleText();
        SCOPED_TRACE(codeText(r.code).toStdString());
        EXPECT_GT(r.code, previous);  // ascending, so distinct
        previous = r.code;
        EXPECT_LT(r.code, 10000);
        EXPECT_FALSE(title.trimmed().isEmpty());
        EXPECT_LE(title.size(), 135);
        EXPECT_TRUE(bw::cp::fitsCp1251(title));
        if (r.isSection()) {
            sections.insert(r.section());
            subsections[r.section()];
        } else {
            EXPECT_TRUE(sections.count(r.section())) << "subsection before its section";
            ++subsections[r.section()];
        }
    }
    EXPECT_EQ(int(sections.size()), kSectionCount);
    int total = 0;
    for (const auto& [section, count] : subsections)
        total += count;
    EXPECT_EQ(total, kSubsectionCount);
    // Sections 08, 09 and 23 have no subsections. Section 55 has 39, the most any section may
    // have, as the loop below checks.
    const std::map<int, int> counts = {{8, 0}, {9, 0}, {23, 0}, {55, 39}, {10, 37}, {34, 25}, {43, 1}};
    for (const auto& [section, count] : counts)
        EXPECT_EQ(subsections[section], count) << section;
    for (const auto& [section, count] : subsections)
        EXPECT_LE(count, 39) << section;
}

TEST(Rubrics, TellingRows)
{
    const struct
    {
        int code;
        const char16_t* title;
    } rows[] = {
        {0, u"Общественные науки в целом"},
        {11, u"Современное состояние общественных наук"},
        {221, u"Логика"},
        {315, u"История Азербайджана "},
        {316, u"История Армении "},
        {800, u"Общественные науки и идеология"},
        {1961, u"Телевидение"},
        {4945, u"Телевидение"},
        {5239, u"Разработка месторождений строительных и дорожных материалов, огнеупорного, керамического, "
               u"стекольного и минерального технического сырья"},
        {6299, u"Другие проблемы биотехнологии"},
        {9000, u"Метрология"},
        {9029, u"Стандартные образцы состава и свойств веществ и материалов"},
    };
    for (const auto& row : rows) {
        const Rubric* r = findRubric(row.code);
        ASSERT_NE(r, nullptr) << row.code;
        EXPECT_EQ(r->titleText(), QString::fromUtf16(row.title)) << row.code;
    }
    // The title of 5239 is exactly the 135-character limit the table test allows.
    EXPECT_EQ(findRubric(5239)->title.size(), 135u);
    // 1 and 899 fall in the existing sections 00 and 08 but name no subsection there. Negative
    // codes and five-digit codes are absent too.
    for (int missing : {-1, 1, 899, 9901, 9999, 10000})
        EXPECT_EQ(findRubric(missing), nullptr) << missing;
}

TEST(Rubrics, BuiltinTreeIsSortedByTitle)
{
    const RubricTree tree = builtinTree();
    ASSERT_EQ(int(tree.sections().size()), kSectionCount);
    EXPECT_EQ(tree.subsectionCount(), kSubsectionCount);
    // The first section is "Автоматика…" with data 50, that is code 5000: sections are sorted by
    // title, not by code.
    EXPECT_EQ(tree.sections().front().title, QStringLiteral("Автоматика. Вычислительная техника"));
    EXPECT_EQ(tree.sections().front().data, 50);
    for (size_t i = 1; i < tree.sections().size(); ++i)
        EXPECT_FALSE(titleLess(tree.sections()[i].title, tree.sections()[i - 1].title)) << i;
    for (const RubricSection& s : tree.sections())
        for (size_t i = 1; i < s.subsections.size(); ++i)
            EXPECT_FALSE(titleLess(s.subsections[i].title, s.subsections[i - 1].title)) << s.data;

    for (int empty : {8, 9, 23}) {
        const RubricSection* s = sectionOf(tree, empty);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->subsections.empty()) << empty;
    }
    const RubricSection* social = sectionOf(tree, 0);
    ASSERT_NE(social, nullptr);
    EXPECT_EQ(social->title, QStringLiteral("Общественные науки в целом"));
    const auto current = std::find_if(social->subsections.begin(), social->subsections.end(),
                                      [](const RubricNode& n) { return n.data == 11; });
    ASSERT_NE(current, social->subsections.end());
    // Section data 0 and subsection data 11 combine to code 11. The section alone pads to "0000"
    // in its entry.
    EXPECT_EQ(nodeCode(social->data, current->data), 11);
    EXPECT_EQ(entryText(nodeCode(social->data, current->data), current->title),
              QStringLiteral("0011 Современное состояние общественных наук"));
    EXPECT_EQ(entryText(nodeCode(std::nullopt, social->data), social->title),
              QStringLiteral("0000 Общественные науки в целом"));

    const RubricSection* history = sectionOf(tree, 3);
    ASSERT_NE(history, nullptr);
    const auto azerbaijan = std::find_if(history->subsections.begin(), history->subsections.end(),
                                         [](const RubricNode& n) { return n.data == 15; });
    ASSERT_NE(azerbaijan, history->subsections.end());
    // The trailing blank of the table title survives into the tree node and into the entry text.
    EXPECT_EQ(azerbaijan->title, QStringLiteral("История Азербайджана "));
    EXPECT_EQ(entryText(315, azerbaijan->title), QStringLiteral("0315 История Азербайджана "));
}

TEST(Rubrics, AddRubricRefusesBadRows)
{
    RubricTree tree;
    ASSERT_TRUE(tree.addRubric(QStringLiteral("0000"), QStringLiteral("Общественные науки в целом")));
    // A short code is padded, so "200" is taken as 0200.
    ASSERT_TRUE(tree.addRubric(QStringLiteral("200"), QStringLiteral("Философия")));
    const struct
    {
        const char* code;
        const char16_t* title;
        bool added;
    } cases[] = {
        {"12345", u"Пять знаков", false},
        {"12", u"", false},           // padded to 0012, but the title is empty
        {"0221", u" \t\r\n", false},  // blank title
        {"9901", u"Нет раздела", false},
        {"02a1", u"Не число", false},
        {"-1", u"Минус", false},
        {"0200", u"Философия еще раз", true},
        {"221", u"Логика", true},  // padded to 0221; goes to the first section 02
        {"12", u"Под разделом 00", true},
    };
    // A code must be at most four characters, all digits, and its section must already exist: 9901
    // fails because section 99 was never added. The title must also be non-blank. A repeated
    // section code is accepted and becomes a second section, which is why three sections follow. A
    // subsection joins the first section with its number, so 221 lands in sections()[1], not [2].
    for (const auto& c : cases)
        EXPECT_EQ(tree.addRubric(QString::fromLatin1(c.code), QString::fromUtf16(c.title)), c.added) << c.code;

    ASSERT_EQ(tree.sections().size(), 3u);
    const RubricSection& philosophy = tree.sections()[1];
    ASSERT_EQ(philosophy.subsections.size(), 1u);
    EXPECT_EQ(philosophy.subsections[0].data, 21);
    EXPECT_EQ(philosophy.subsections[0].title, QStringLiteral("Логика"));
    // "12" pads to 0012 and joins section 00.
    ASSERT_EQ(tree.sections()[0].subsections.size(), 1u);
    EXPECT_EQ(tree.sections()[0].subsections[0].data, 12);
    EXPECT_TRUE(tree.sections()[2].subsections.empty());
}

TEST(Rubrics, StoredValueCodes)
{
    const struct
    {
        const char16_t* label;
        std::optional<int> code;
    } cases[] = {
        {u"0221 Логика", 221},
        {u"0011 Современное состояние общест...", 11},
        {u"9999 Чужой код", 9999},
        {u"0315 История Азербайджана ", 315},
        {u"Без кода вообще", std::nullopt},
        {u"0221", std::nullopt},
        {u"0221   ", std::nullopt},
        {u"02a1 Логика", std::nullopt},
        {u"-221 Логика", std::nullopt},
        {u"", std::nullopt},
    };
    // A code is read only from four digits followed by a blank and a non-blank rest. The table is
    // not consulted, so 9999 is returned, and a label cut with "..." still gives 11.
    for (const auto& c : cases)
        EXPECT_EQ(storedValueCode(QString::fromUtf16(c.label)), c.code) << QString::fromUtf16(c.label).toStdString();
}

TEST(Rubrics, ChoosingARubricRemovesItsRelatives)
{
    const struct
    {
        int chosen;
        int listed;
        bool removed;
    } cases[] = {
        {200, 200, true},  {200, 221, true},  {200, 299, true},   {200, 300, false},
        {200, 199, false}, {221, 200, true},  {221, 221, true},   {221, 231, false},
        {221, 300, false}, {0, 11, true},     {11, 0, true},      {11, 13, false},
    };
    // A choice removes the same code, its own section, or any subsection of it. So 200 removes 221
    // and 299 but not 199, which is in section 01, while 221 and 231 leave each other listed.
    for (const auto& c : cases)
        EXPECT_EQ(choiceRemoves(c.chosen, c.listed), c.removed) << c.chosen << " / " << c.listed;

    EXPECT_EQ(codeText(221), QStringLiteral("0221"));
    EXPECT_EQ(codeText(9029), QStringLiteral("9029"));
    EXPECT_EQ(nodeCode(std::nullopt, 2), 200);
    EXPECT_EQ(nodeCode(2, 21), 221);
}

TEST(Rubrics, TitleOrder)
{
    const struct
    {
        const char16_t* a;
        const char16_t* b;
    } ascending[] = {
        {u"Автоматика", u"Биология"},
        {u"Ежи", u"Ёлка"},  // "ё" sorts with "е", not before "а"
        {u"Ёлка", u"Жук"},
        {u"абв", u"Абг"},   // case does not decide
        {u"Связь", u"связь и телевидение"},
    };
    // Each pair is checked both ways, so the order is strict. "ё" sorts among "е", letter case is
    // ignored, and a title sorts before a longer one that begins with it.
    for (const auto& c : ascending) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        EXPECT_TRUE(titleLess(a, b)) << a.toStdString() << " < " << b.toStdString();
        EXPECT_FALSE(titleLess(b, a)) << b.toStdString() << " < " << a.toStdString();
    }
}
