// Pieces the journal and book writers share: what counts as data, labels made safe for
// XML, one-attribute tags, the walk over every field of one key, and the elements both
// documents write with the same checks (RunWriter).
#pragma once

#include "export/UnitError.h"
#include "export/core/WriterText.h"
#include "shell/TreeNodes.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

namespace bw::xmlwriter {

inline const QString kNoData = QStringLiteral("нет данных");
inline const QString kArrow = QStringLiteral(" -> ");

// A value has data when it exists and does not read "нет данных".
inline bool HasData(const TTreeNode* value)
{
    return value && value->Text() != kNoData;
}

// A label put into the document as it stands, made safe for XML: the characters that
// XML cannot carry (control characters, unpaired surrogates) dropped, "&", "<" and ">"
// escaped, and quotes too when it stands in an attribute.
inline QString XmlLabel(const QString& text, bool attribute = false)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += text.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 0x09))
            continue;
        kept += c;
    }
    return attribute ? bw::EscapeXmlAttribute(kept) : bw::EscapeXml(kept);
}

// An opening tag with one attribute: name="value".
inline QString OpenTag(const QString& tag, const QString& attribute, const QString& value)
{
    return QLatin1Char('<') + tag + QLatin1Char(' ') + attribute + QStringLiteral("=\"") + XmlLabel(value, true)
        + QStringLiteral("\">");
}

// Every sibling containing caption among the children of parent (the top-level nodes
// when parent is null), in tree order. The fields of one key stand next to each other
// in a sorted tree; walking them all also reaches one that another node separates from
// the others, so that no marked field is left out of the document.
inline QList<TTreeNode*> NodesContaining(TTreeView* tree, TTreeNode* parent, const QString& caption)
{
    QList<TTreeNode*> nodes;
    const int count = parent ? parent->Count() : tree->RootCount();
    for (int i = 0; i < count; ++i) {
        TTreeNode* node = parent ? parent->Item(i) : tree->Root(i);
        if (node->Text().contains(caption))
            nodes << node;
    }
    return nodes;
}

// A value written for one language: its language code and its node.
using LangValues = QList<std::pair<QString, TTreeNode*>>;

// The writing of one delivery file: the lines, the checks of the page being written, and
// the elements the journal and the book write alike, with their element names and levels
// given by the writer.
class RunWriter
{
protected:
    RunWriter(TFormError& error, TFormError::XmlRun& run);

    // One line: indent, the text, CR LF.
    void Line(int level, const QString& text) { E.WriteElement(level, text, QString(), nullptr); }
    // One value line: indent, <tag>, the converted value, </tag>.
    void Element(int level, const QString& tag, TTreeNode* value)
    {
        E.WriteElement(level, QLatin1Char('<') + tag + QLatin1Char('>'), QStringLiteral("</") + tag + QLatin1Char('>'),
                       value);
    }
    void SetMarkup(int flags)
    {
        if (Markup)
            E.ValueFlag = flags;
    }
    void Row(const QString& place, int code) { E.AddError(Page, place, code); }
    static QString Lang(const QString& lang) { return QStringLiteral(" [") + lang + QLatin1Char(']'); }

    // An optional field: written when its value has data; w0 when the field exists
    // without data. Returns whether it was written.
    bool Optional(int level, const QString& tag, TTreeNode* field, const QString& place);

    // The operator, then the counts of the run under countTag, inside tag.
    void OperatorCard(int level, const QString& tag, const QString& countTag);
    // The sections of an article before it: each title in titleTag, all inside groupTag.
    void Sections(TTreeView* tree, const QString& groupTag, const QString& titleTag);

    // An author detail: its button, its element, the size above which it is flagged.
    struct AuthorField
    {
        const char* button;
        const char* tag;
        int limit;
    };
    // The authors at level b, every language of each with surname, initials (in
    // initialsTag) and details; none written when there are none, unless noneLine.
    void Authors(TTreeView* tree, int b, const QString& noneLine, const QString& initialsTag,
                 std::initializer_list<AuthorField> details);
    // The titles of an article per language, inside groupTag; returns those written.
    LangValues Titles(TTreeView* tree, const QString& groupTag, const QString& titleTag);
    // The abstracts of key per language at level b; noneLine when none was written.
    // Returns those written.
    LangValues Abstracts(TTreeView* tree, const QString& key, int b, const QString& noneLine);
    // The keyword groups per language at level b; noneLine when no keyword was written.
    void Keywords(TTreeView* tree, int b, const QString& noneLine);

    TFormError& E;
    TFormError::XmlRun& Run;
    const bool Markup;
    TTreeView* Title;

    // The page being written and its place prefix.
    int Page = 0;
    QString Prefix = QStringLiteral("Титульный лист -> ");

private:
    void Author(TTreeView* tree, TTreeNode* author, int b, const QString& initialsTag,
                std::initializer_list<AuthorField> details);
};

}  // namespace bw::xmlwriter
