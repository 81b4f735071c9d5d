// The program's icons, drawn at run time: tool-bar glyphs and the tree and tab images.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace bw {

// A square icon: a coloured rounded tile with a short glyph on it.
QIcon GlyphIcon(const QString& glyph, QColor tile, QColor ink = Qt::white);
// Images of the tree window (ImageList2): 1 section tab, 2 article tab, 3 field, 4 value.
QIcon ImageList2(int index);

}  // namespace bw
