// Writing a QTextDocument as RTF: the rich edit's save and the RTF of a copied selection.
// The bytes are those a Windows rich edit writes for a value (see RtfWriter.cpp for the
// exact layout), which is what the project file stores and the RTF-to-text converter reads.
#pragma once

#include <QByteArray>

class QTextDocument;

namespace bw::rtf {

// The whole document.
QByteArray writeRtf(const QTextDocument* doc);

// The characters from position start (0-based document position) for length characters;
// a paragraph end inside the range is written as a paragraph end. The range is clipped
// to the document.
QByteArray writeRtf(const QTextDocument* doc, int start, int length);

}  // namespace bw::rtf
