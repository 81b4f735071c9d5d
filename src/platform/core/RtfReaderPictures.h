// Pictures of the RTF reader: a PNG or JPEG picture's data while it is read, and its
// decoding at the size the document shows it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QUrl>

namespace bw::rtf::reader {

// A picture while its data is being read. Only PNG and JPEG are shown; the data of any
// other kind is not even kept.
struct PictureDraft
{
    enum class Kind { Unknown, Png, Jpeg, Other };
    Kind kind = Kind::Unknown;
    int goalWidth = 0;  // twips
    int goalHeight = 0;
    int scaleX = 100;  // percent
    int scaleY = 100;
    QByteArray data;
    int highNibble = -1;
    bool tooBig = false;

    bool shown() const { return kind == Kind::Png || kind == Kind::Jpeg; }
};

// A picture's data beyond this is not read: the picture is dropped.
constexpr qsizetype kMaxPictureBytes = 16 * 1024 * 1024;
// Pictures with more pixels than this are not decoded.
constexpr qint64 kMaxPicturePixels = 40'000'000;
// The largest side a picture is shown with, in pixels.
constexpr double kMaxShownSide = 8000;
// What stands in the text for a picture that is not shown.
constexpr const char* kPictureSign = "[рисунок]";

// Resource names of pictures, unique in the process, so that a pasted picture never takes
// the name of one the document holds.
QUrl newPictureName();

// The picture decoded no larger than twice the size it is shown at, or a null image for
// data that is not a picture of its kind or too large to decode. shown gets the size in
// pixels (96 to the inch) the document asks for.
QImage decodePicture(const PictureDraft& p, QSizeF& shown);

}  // namespace bw::rtf::reader
