/*
 * Draws icons at run time instead of loading image files. GlyphIcon paints a rounded, outlined
 * tile with bold centred text at 16, 24 and 32 pixels and gathers all three sizes in one QIcon.
 * ImageList2 turns a small index into one such icon and keeps it per index.
 */
#include "platform/Icons.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace bw {

QIcon GlyphIcon(const QString& glyph, QColor tile, QColor ink)
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(tile.darker(130));
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
        QFont f = QGuiApplication::font();
        f.setBold(true);
        // Longer glyphs get smaller text. At size 32, one character is 20 px, two are 14 px, and
        // three or more are 11 px (integer division).
        f.setPixelSize(glyph.size() > 2 ? size * 5 / 14 : glyph.size() > 1 ? size * 9 / 20 : size * 5 / 8);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon ImageList2(int index)
{
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it != cache.end())
        return *it;
    QIcon icon;
    switch (index) {
    case 1: icon = GlyphIcon(QStringLiteral("§"), QColor(0x2E, 0x7D, 0x32)); break;
    case 2: icon = GlyphIcon(QStringLiteral("A"), QColor(0x15, 0x65, 0xC0)); break;
    case 3: icon = GlyphIcon(QStringLiteral("F"), QColor(0x8D, 0x6E, 0x63)); break;
    case 4: icon = GlyphIcon(QStringLiteral("v"), QColor(0xC6, 0x28, 0x28)); break;
    default: break;
    }
    // An index outside 1..4 caches and returns a null QIcon, so that case is not worked out again
    // either.
    cache.insert(index, icon);
    return icon;
}

}  // namespace bw
