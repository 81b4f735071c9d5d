/*
 * Finds the list-marker text of a QTextDocument, meaning the fragments whose character format
 * carries kListMarkerProperty, and removes it. listMarkerRanges walks the blocks and their
 * fragments between two positions. It clips each marker fragment to that window and merges ranges
 * that touch. withoutListMarkers and removeListMarkers both take those ranges from the last to the
 * first, so the offsets still waiting are never shifted by a removal.
 */
#include "platform/core/ListMarkers.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace bw::rtf {

std::vector<std::pair<int, int>> listMarkerRanges(const QTextDocument* doc, int from, int to)
{
    std::vector<std::pair<int, int>> ranges;
    // findBlock(from) starts at the block that holds from, so a marker fragment that begins before
    // from is still found and then clipped to from.
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!isListMarker(fragment.charFormat()))
                continue;
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (start >= end)
                continue;
            // Fragments that touch become one range: a bullet fragment ending at 12 and a tab
            // fragment starting at 12 give a single range.
            if (!ranges.empty() && ranges.back().second == start)
                ranges.back().second = end;
            else
                ranges.emplace_back(start, end);
        }
    }
    return ranges;
}

QString withoutListMarkers(const QTextDocument* doc, int from, QString text)
{
    // Text index k is document position from + k, so a range [15, 18) with from 10 removes indices
    // 5 to 7.
    const auto ranges = listMarkerRanges(doc, from, from + int(text.size()));
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        text.remove(it->first - from, it->second - it->first);
    return text;
}

void removeListMarkers(QTextDocument* doc)
{
    // Collected first, taken out afterwards from the last: the walk never sees a change.
    const auto ranges = listMarkerRanges(doc, 0, doc->characterCount());
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}

}  // namespace bw::rtf
