// Reading RTF in tests: a document's text and pictures, the fixtures, made pictures.
#pragma once

#include "export/core/RtfToText.h"
#include "platform/core/RtfReader.h"
#include "platform/core/RtfWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace rtftest {

using namespace bw::rtf;

// Paragraphs joined by '\n'; soft line breaks stay U+2028.
inline QString textOf(const QTextDocument& doc)
{
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks << b.text();
    return blocks.join('\n');
}


inline QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(BW_FIXTURES "/rtf/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

inline QString readText(const QByteArray& rtf)
{
    QTextDocument doc;
    EXPECT_TRUE(readRtf(rtf, &doc));
    return textOf(doc);
}

// Every picture of the document: its shown size and the image the document holds for it.
struct Picture
{
    QSizeF shown;
    QImage image;
};

inline std::vector<Picture> picturesOf(const QTextDocument& doc)
{
    std::vector<Picture> pictures;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QTextImageFormat image = f.toImageFormat();
            pictures.push_back({QSizeF(image.width(), image.height()),
                                doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>()});
        }
    return pictures;
}

inline QByteArray imageBytes(const QImage& image, const char* format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

inline QByteArray redPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return imageBytes(image, "PNG");
}

// A PNG whose header claims another size (its check sum made to match).
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = redPng(1, 1);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    quint32 crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {  // chunk type and data of IHDR
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

// The text of the paragraph holding needle as a stored value, through the converter.
inline QByteArray paragraphAsValue(const QTextDocument& doc, const QString& needle)
{
    const QTextBlock block = doc.find(needle).block();
    const QByteArray rtf = writeRtf(&doc, block.position(), block.length() - 1);
    QByteArray out;
    EXPECT_EQ(bw::RtfToText(rtf, out, bw::mfItalicBold | bw::mfSupSub, bw::rmPreview), bw::rtfDone);
    return out;
}

inline QByteArray pictureRtf(const QByteArray& bytes, const QByteArray& words = "\\pngblip")
{
    return "{\\rtf1 a{\\pict" + words + " " + bytes.toHex() + "}b}";
}

}  // namespace rtftest
