/*
 * Holds the built-in rubric table and the rules around it: lookup by code, code text, node codes,
 * the codes of stored labels, the exclusions between choices, Russian title order and the building
 * of the sorted section tree. builtinTree passes every table row through addRubric as code text,
 * so the dialog's tree follows the same parsing rules as any rubric added. addRubric can only
 * attach a subsection to a section added before it, which is why the table lists each section
 * ahead of its subsections.
 */
#include "rubricator/core/Rubrics.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace bw::rubrics {

namespace {

// The static_assert stops the build if the included rows do not number kRubricCount.
constexpr Rubric kTable[] = {
#include "rubricator/core/RubricsTable.inc"
};
static_assert(std::size(kTable) == kRubricCount);

// True when the text holds nothing but blanks and control characters.
bool isBlank(const QString& text)
{
    // Every code unit at or below 0x20 counts as blank, and an empty text is blank too.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

// A non-empty run of decimal digits as a number; nullopt for anything else.
std::optional<int> digitsValue(QStringView text)
{
    // Allows at most nine digits, so the value stays below 1,000,000,000 and fits an int; "0221"
    // gives 221.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

QString Rubric::titleText() const
{
    return QString::fromUtf16(title.data(), qsizetype(title.size()));
}

std::span<const Rubric> table()
{
    return kTable;
}

// The binary search relies on kTable being in ascending code order.
const Rubric* findRubric(int code)
{
    const auto* it = std::lower_bound(std::begin(kTable), std::end(kTable), code,
                                      [](const Rubric& r, int c) { return r.code < c; });
    return it != std::end(kTable) && it->code == code ? it : nullptr;
}

QString codeText(int code)
{
    // Pads the code with zeros to four digits; a code above 9999 keeps all its digits.
    return QStringLiteral("%1").arg(code, 4, 10, QLatin1Char('0'));
}

QString entryText(int code, const QString& title)
{
    return codeText(code) + QLatin1Char(' ') + title;
}

int nodeCode(std::optional<int> parentData, int nodeData)
{
    return parentData ? *parentData * 100 + nodeData : nodeData * 100;
}

// "0221 Логика" gives 221. A label of four characters or fewer, or with only blanks after them,
// gives nullopt, as does "02a1 x", because of its letter.
std::optional<int> storedValueCode(const QString& label)
{
    if (isBlank(label.mid(4)))
        return std::nullopt;
    return digitsValue(QStringView(label).left(4));
}

// A section code such as 200 removes every code from 200 to 299. A subsection such as 221 removes
// 221 and 221 - 21 = 200.
bool choiceRemoves(int chosenCode, int listedCode)
{
    if (chosenCode % 100 == 0)
        return listedCode >= chosenCode && listedCode <= chosenCode + 99;
    return listedCode == chosenCode || listedCode == chosenCode - chosenCode % 100;
}

bool titleLess(const QString& a, const QString& b)
{
    // Built on the first call and reused afterwards.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

std::optional<CodeParts> parseCode(const QString& code)
{
    if (code.size() > 4)
        return std::nullopt;
    // "221" is padded to "0221" and gives {2, 21}; an empty code becomes "0000" and gives {0, 0}.
    const QString padded = code.rightJustified(4, QLatin1Char('0'));
    if (!digitsValue(padded))
        return std::nullopt;
    return CodeParts{*digitsValue(QStringView(padded).left(2)), *digitsValue(QStringView(padded).mid(2))};
}

// Sections are added even when their number repeats, and a subsection attaches to the first
// section with its number.
bool RubricTree::addRubric(const QString& code, const QString& title)
{
    if (isBlank(title))
        return false;
    const std::optional<CodeParts> parts = parseCode(code);
    if (!parts)
        return false;
    if (parts->subsection == 0) {
        sections_.push_back({parts->section, title, {}});
        return true;
    }
    for (RubricSection& section : sections_) {
        if (section.data == parts->section) {
            section.subsections.push_back({parts->subsection, title});
            return true;
        }
    }
    return false;
}

void RubricTree::sortByTitle()
{
    auto byTitle = [](const auto& a, const auto& b) { return titleLess(a.title, b.title); };
    // A stable sort, so equal titles keep their order in the table.
    std::stable_sort(sections_.begin(), sections_.end(), byTitle);
    for (RubricSection& section : sections_)
        std::stable_sort(section.subsections.begin(), section.subsections.end(), byTitle);
}

int RubricTree::subsectionCount() const
{
    int count = 0;
    for (const RubricSection& section : sections_)
        count += int(section.subsections.size());
    return count;
}

RubricTree builtinTree()
{
    RubricTree tree;
    // addRubric's result is ignored: a row it refuses is left out of the tree.
    for (const Rubric& rubric : kTable)
        tree.addRubric(codeText(rubric.code), rubric.titleText());
    tree.sortByTitle();
    return tree;
}

}  // namespace bw::rubrics
