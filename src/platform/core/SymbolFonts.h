// The symbol fonts: fonts whose bytes are pictures, not letters. Each known one is read by
// a table of its own to the Unicode characters its glyphs are; the RTF reader of the view and
// the RTF-to-text converter of the writers share them.
//
// - Symbol (and its other names, "Symbol MT", "SymbolPS"): Greek letters and mathematical signs,
//   by the table the converter has always used.
// - Wingdings, Wingdings 2, Wingdings 3 and Webdings: by their own tables, to the characters
//   Unicode took them in as (most of them since Unicode 7.0); a glyph Unicode has no
//   counterpart for reads as kNoCounterpart.
// - Another font of the symbol character set (MT Extra, Marlett...), whose glyphs nothing
//   here knows: every glyph but the blank reads as kNoCounterpart, never as a wrong letter.
//   One with no name at all is read as Symbol, as nothing says otherwise.
//
// Symbol fonts put the same glyphs at the private-use codes U+F020..U+F0FF too: those read
// through the table of the font they stand in, and through Symbol's in any other font.
#pragma once

#include <QStringView>

#include <optional>

namespace bw::symbols {

enum class SymbolFont : unsigned char { Symbol, Wingdings, Wingdings2, Wingdings3, Webdings, Unknown };

// The sign a glyph with no Unicode counterpart shows as: neutral, not a letter. (A list's
// marker shows a bullet instead.)
inline constexpr char32_t kNoCounterpart = 0xFFFD;

// The symbol font a font is, by its name and whether it is declared in the symbol character
// set (2); none for an ordinary font. A known name counts whatever the character set.
std::optional<SymbolFont> symbolFontOf(QStringView name, bool symbolCharset);

// The character of a glyph (a byte, or the low byte of a private-use code) of a symbol font;
// 0: nothing is written (Symbol's 0x60). Bytes below 0x20 (tabs, line breaks) are themselves.
char32_t glyphToUnicode(SymbolFont font, unsigned char glyph);

// Whether a code is one of the private-use codes symbol fonts put their glyphs at.
inline bool isSymbolPrivateUse(char32_t c)
{
    return c >= 0xF020 && c <= 0xF0FF;
}

}  // namespace bw::symbols
