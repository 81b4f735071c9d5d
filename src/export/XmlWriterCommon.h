// Pieces the journal and book writers share: what counts as data, labels made safe for
// XML, one-attribute tags, and the walk over every field of one key.
#pragma once

#include "export/core/WriterText.h"
#include "shell/TreeNodes.h"

#include <QList>
#include <QString>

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

}  // namespace bw::xmlwriter
