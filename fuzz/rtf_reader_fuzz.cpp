// Any bytes through the RTF reader, both into a whole document and pasted into the
// middle of text (whole, and as a value's body text); whatever was read is written back and
// read again, and its text taken as a selection is, without the lists' markers.
#include "platform/core/ListMarkers.h"
#include "platform/core/RtfReader.h"
#include "platform/core/RtfWriter.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                     static_cast<qsizetype>(size));
    QTextDocument doc;
    bw::rtf::readRtf(input, &doc);
    const QByteArray written = bw::rtf::writeRtf(&doc);
    const int middle = doc.characterCount() / 2;
    bw::rtf::withoutListMarkers(&doc, middle, doc.toRawText().mid(middle));
    bw::rtf::writeRtf(&doc, middle, doc.characterCount());
    bw::rtf::removeListMarkers(&doc);

    QTextDocument again;
    again.setPlainText(QStringLiteral("XY"));
    QTextCursor cursor(&again);
    cursor.setPosition(1);
    bw::rtf::readRtf(input, cursor);
    bw::rtf::readRtf(written, cursor);
    bw::rtf::readRtf(input, cursor, bw::rtf::Content::BodyText);
    bw::rtf::writeRtf(&again, 1, again.characterCount());
    return 0;
}
