// The text of the start of an XML file, for showing a file too large for the browser
// engine's XML tree as plain text.
#pragma once

#include <QByteArray>
#include <QString>

namespace bw::text {

// The text of head, the first bytes of an XML file: decoded by its byte-order mark
// (UTF-16LE, UTF-16BE, UTF-8), else by the encoding its declaration names (windows-1251;
// any other, or none, as UTF-8). A character cut by the end of head is left out; bytes that
// are no character of the encoding read as U+FFFD.
QString XmlFileText(const QByteArray& head);

}  // namespace bw::text
