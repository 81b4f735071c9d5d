// Pictures of the RTF reader: a PNG or JPEG picture's data while it is read, the size the
// document shows it at, and its decoding at no more than that size's need, within what
// all the pictures of the document may take together.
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
    int frameWidth = 0;  // twips: the extent of the shape the picture fills, 0: none
    int frameHeight = 0;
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
// What the decoded pictures of one document take together at most, in bytes (4 to the
// pixel): beyond it a picture is not shown.
constexpr qint64 kMaxPicturesBytes = 256 * 1024 * 1024;
// What a picture is counted at, at least, against that bound: besides its pixels it takes
// its name, its format and the document's record of it (about a kilobyte), so that a
// document of many tiny pictures is bounded as well (65,536 pictures at most).
constexpr qint64 kMinPictureBytes = 4096;

// What a picture of decoded pixel bytes is counted at against the bound.
inline qint64 pictureCost(qint64 pixelBytes)
{
    return pixelBytes > kMinPictureBytes ? pixelBytes : kMinPictureBytes;
}
// Twips to the pixel at 96 pixels to the inch.
constexpr double kTwipsPerPixel = 15;
// What stands in the text for a picture that is not shown.
constexpr const char* kPictureSign = "[рисунок]";

// Resource names of pictures, unique in the process, so that a pasted picture never takes
// the name of one the document holds.
QUrl newPictureName();

// The size in pixels (96 to the inch) a picture of natural pixels is shown at: the goal
// size the document gives it (\picwgoal, \pichgoal), scaled (\picscalex, \picscaley); the
// extent of the shape it fills when it has no goal; otherwise its own size scaled, no
// wider than the page's text (textWidth pixels). Never larger than kMaxShownSide.
QSizeF shownSize(const PictureDraft& p, QSize natural, double textWidth);

// The pixels a picture shown at a size is decoded to: no more than twice that size where
// the document gives it one, no more than that size where it does not (the page's text
// decided it), and never more than its own.
QSize decodedSize(const PictureDraft& p, QSize natural, QSizeF shown);

// The picture decoded at decodedSize, or a null image for data that is not a picture of
// its kind or too large to decode, or for a picture whose cost (pictureCost of its decoded
// pixels) would be more than bytesLeft (known from its header, before it is decoded). shown gets the size it is
// shown at.
QImage decodePicture(const PictureDraft& p, double textWidth, qint64 bytesLeft, QSizeF& shown);

}  // namespace bw::rtf::reader
