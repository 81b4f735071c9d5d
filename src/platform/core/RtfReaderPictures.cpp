#include "platform/core/RtfReaderPictures.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <atomic>

namespace bw::rtf::reader {

namespace {

// Qt's image reader refuses an image whose pixels would take more than its allocation
// limit, a setting of the whole process (128 MB by default, counted at 4 bytes a pixel at
// least). While one lives, the limit is at least what a picture within our own bounds
// needs; the setting it found is put back when it ends. The reader runs on the GUI thread.
class AllocationLimitAtLeast
{
public:
    explicit AllocationLimitAtLeast(int megabytes) : saved_(QImageReader::allocationLimit())
    {
        if (saved_ != 0 && saved_ < megabytes)  // 0: no limit
            QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimitAtLeast() { QImageReader::setAllocationLimit(saved_); }
    AllocationLimitAtLeast(const AllocationLimitAtLeast&) = delete;
    AllocationLimitAtLeast& operator=(const AllocationLimitAtLeast&) = delete;

private:
    const int saved_;
};

}  // namespace

QUrl newPictureName()
{
    static std::atomic<quint64> counter{0};
    return QUrl(QStringLiteral("rtf-picture:%1").arg(++counter));
}

namespace {

bool hasGoal(const PictureDraft& p)
{
    return p.goalWidth > 0 || p.goalHeight > 0;
}

bool hasFrame(const PictureDraft& p)
{
    return p.frameWidth > 0 && p.frameHeight > 0;
}

}  // namespace

QSizeF shownSize(const PictureDraft& p, QSize natural, double textWidth)
{
    QSizeF shown;
    if (!hasGoal(p) && hasFrame(p)) {
        shown = QSizeF(p.frameWidth / kTwipsPerPixel, p.frameHeight / kTwipsPerPixel);
    } else {
        const double width = p.goalWidth > 0 ? p.goalWidth / kTwipsPerPixel : natural.width();
        const double height = p.goalHeight > 0 ? p.goalHeight / kTwipsPerPixel : natural.height();
        shown = QSizeF(width * (p.scaleX > 0 ? p.scaleX : 100) / 100.0,
                       height * (p.scaleY > 0 ? p.scaleY : 100) / 100.0);
        if (!hasGoal(p) && shown.width() > textWidth && textWidth >= 1)
            shown *= textWidth / shown.width();
    }
    // Made smaller to the largest side whole, so that it keeps its proportions.
    if (const double larger = std::max(shown.width(), shown.height()); larger > kMaxShownSide)
        shown *= kMaxShownSide / larger;
    return QSizeF(std::max(shown.width(), 1.0), std::max(shown.height(), 1.0));
}

QSize decodedSize(const PictureDraft& p, QSize natural, QSizeF shown)
{
    const double factor = hasGoal(p) || hasFrame(p) ? 2 : 1;
    return QSize(std::min(natural.width(), std::max(1, qRound(shown.width() * factor))),
                 std::min(natural.height(), std::max(1, qRound(shown.height() * factor))));
}

QImage decodePicture(const PictureDraft& p, double textWidth, qint64 bytesLeft, QSizeF& shown)
{
    QBuffer buffer;
    buffer.setData(p.data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    const bool png = p.kind == PictureDraft::Kind::Png;
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    reader.setDecideFormatFromContent(false);
    const QSize natural = reader.size();
    const qint64 pixels = qint64(natural.width()) * natural.height();
    if (natural.width() <= 0 || natural.height() <= 0 || pixels > kMaxPicturePixels)
        return {};
    shown = shownSize(p, natural, textWidth);
    const QSize decoded = decodedSize(p, natural, shown);
    if (pictureCost(qint64(decoded.width()) * decoded.height() * 4) > bytesLeft)
        return {};
    // JPEG pictures, and PNG pictures of 8-bit colour, are decoded straight to the smaller
    // size, row by row. Qt reads other PNG pictures (grey, 16-bit, with a palette) whole for
    // that and converts them to 32 bits at full size on top: those are read at their own
    // size and made smaller here, converted in place where Qt can (16-bit to 8-bit).
    const QImage::Format kind = reader.imageFormat();
    const bool scalesWhileReading = !png || kind == QImage::Format_RGB32 || kind == QImage::Format_ARGB32;
    if (decoded != natural && scalesWhileReading)
        reader.setScaledSize(decoded);
    const qint64 bytesPerPixel = std::max(4, QImage::toPixelFormat(kind).bitsPerPixel() / 8);
    const AllocationLimitAtLeast limit(int(pixels * bytesPerPixel / (1024 * 1024)) + 1);
    QImage image;
    if (!reader.read(&image))
        return {};
    if (image.size() != decoded) {
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        image = image.scaled(decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace bw::rtf::reader
