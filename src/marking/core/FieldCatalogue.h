// The field catalogue: every marking button of the six panels with its caption (the
// stored key of its field), its position (Top, the field's PlaceIndex), its style and tag.
// Captions and tops are part of the stored format: never take them from a widget on
// screen, take them from here.
#pragma once

#include <QString>
#include <QStringList>
#include <span>

namespace bw::catalogue {

enum class Panel { Journal, JournalTitle, Book, BookTitle, Article, Author };

enum Style : unsigned { Plain = 0, Bold = 1, Underline = 2 };

struct Button
{
    Panel panel;
    const char* name;     // component name, e.g. "sbVolume"
    const char* caption;  // UTF-8 caption = key of the field it makes
    int top;              // vertical position on the panel
    unsigned style = Plain;
    int tag = 0;          // trim mode of the author detail buttons
    bool visible = true;
    int left = 4;         // horizontal position
    int width = 0;        // 0: the panel's width
    const char* popup = nullptr;  // popup menu the button opens, if any
};

struct PopupItem
{
    const char* name;     // component name ("" for a generated one)
    const char* caption;  // "-" is a separator
};

struct Popup
{
    const char* name;
    std::span<const PopupItem> items;
};

std::span<const Button> Buttons();
const Button* FindButton(const char* name);
std::span<const Popup> Popups();
const Popup* FindPopup(const char* name);

inline QString CaptionOf(const Button& b) { return QString::fromUtf8(b.caption); }
// Top of a button by name (0 when unknown).
int TopOf(const char* name);
// Caption of a button by name (empty when unknown).
QString CaptionOf(const char* name);

// Panel component names, in the order of the Panel enumeration.
const char* PanelName(Panel panel);

}  // namespace bw::catalogue
