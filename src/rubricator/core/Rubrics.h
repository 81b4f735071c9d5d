// The built-in subject classification (the two upper levels of the state rubricator of
// scientific and technical information, ГРНТИ) and the rules the rubricator dialog applies
// to it: adding a rubric to the section tree, integer codes, list entries and stored values.
#pragma once

#include <QString>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace bw::rubrics {

inline constexpr int kRubricCount = 880;
inline constexpr int kSectionCount = 71;
inline constexpr int kSubsectionCount = 809;

// One rubric of the built-in table. The integer code is section * 100 + subsection; a
// section has subsection 0 ("0200" is section 02, "0221" its subsection 21).
struct Rubric
{
    int code;
    std::u16string_view title;  // exactly as classified, trailing blanks included

    constexpr int section() const { return code / 100; }
    constexpr int subsection() const { return code % 100; }
    constexpr bool isSection() const { return code % 100 == 0; }
    QString titleText() const;
};

// All 880 rubrics in ascending code order; every section comes before its subsections.
std::span<const Rubric> table();
// The rubric with this integer code, or nullptr.
const Rubric* findRubric(int code);

// Four-digit code text: 221 -> "0221".
QString codeText(int code);
// A chosen rubric as the dialog lists it and the "Рубрики" field stores it: the four-digit
// code, a blank and the title as given ("0221 Логика").
QString entryText(int code, const QString& title);
// Integer code of a tree node from its data and, for a subsection, its section's data.
int nodeCode(std::optional<int> parentData, int nodeData);
// The code a stored value's label stands for: its first four characters as a non-negative
// decimal number, provided the text from the fifth character on is not blank. Labels that
// are cut keep their code in front, so a cut label still gives it.
std::optional<int> storedValueCode(const QString& label);
// Whether choosing the rubric chosenCode removes a listed entry with code listedCode: a
// section removes itself and all its subsections; a subsection removes itself and its section.
bool choiceRemoves(int chosenCode, int listedCode);

// The order of titles in the rubricator tree: alphabetical as a Russian reader expects
// (case-insensitive, "ё" next to "е").
bool titleLess(const QString& a, const QString& b);

// Section and subsection numbers of a rubric code given as text, by the rules for adding a
// rubric: at most four characters, padded with "0" on the left, all digits. nullopt when the
// code is refused.
struct CodeParts
{
    int section;
    int subsection;
};
std::optional<CodeParts> parseCode(const QString& code);

// The classification as the dialog's tree holds it: sections (data = section number) with
// their subsections (data = subsection number) as children.
struct RubricNode
{
    int data;
    QString title;
};

struct RubricSection
{
    int data;
    QString title;
    std::vector<RubricNode> subsections;
};

class RubricTree
{
public:
    // Adds one rubric: a section at the end of the top level, a subsection at the end of the
    // first section with its number. Returns false, adding nothing, for a refused code
    // (parseCode), a title that is blank after trimming, or a subsection without its section.
    bool addRubric(const QString& code, const QString& title);
    // Sorts sections, and the subsections of every section, by titleLess; equal titles keep
    // their order.
    void sortByTitle();

    const std::vector<RubricSection>& sections() const { return sections_; }
    int subsectionCount() const;

private:
    std::vector<RubricSection> sections_;
};

// The tree filled from the whole table in code order and then sorted by title.
RubricTree builtinTree();

}  // namespace bw::rubrics
