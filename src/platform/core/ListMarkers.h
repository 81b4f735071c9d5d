// The markers of a document's lists: the bullet or number before each item, with the tab or
// blank after it. The RTF reader shows them where the document puts them, as text carrying
// kListMarkerProperty in its format; they are no part of what is taken from the document:
// the RTF writer leaves them out, and so do the rich edit's copies of a selection.
#pragma once

#include <QString>
#include <QTextFormat>

#include <utility>
#include <vector>

class QTextDocument;

namespace bw::rtf {

// A character format property: true on the text of a list's marker.
inline constexpr int kListMarkerProperty = QTextFormat::UserProperty + 0x4C4D;

inline bool isListMarker(const QTextFormat& format)
{
    return format.boolProperty(kListMarkerProperty);
}

// The ranges [from, to) of marker text between the document positions from and to, in order.
std::vector<std::pair<int, int>> listMarkerRanges(const QTextDocument* doc, int from, int to);

// text, the characters of the document from position from on (one for each position, as a
// cursor's selected text has them), without the characters of the list markers.
QString withoutListMarkers(const QTextDocument* doc, int from, QString text);

// Takes the list markers' text out of the document.
void removeListMarkers(QTextDocument* doc);

}  // namespace bw::rtf
