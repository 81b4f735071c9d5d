// The control words the RTF reader knows, and what each means to it.
#pragma once

#include <string_view>

namespace bw::rtf::reader {

enum class Word {
    Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, UnicodeSkip, Unicode,
    FontTable, ColorTable, SkippedDestination,
    Font, Charset, FontCodePage, Red, Green, Blue,
    Plain, Bold, Italic, Underline, UnderlineNone, Super, Sub, NoSuperSub, Up, Down,
    Color, FontSize, Hidden, Paragraph, Section, Character, NestedRow, NestedTableProperties,
    Header, Footnote, FootnoteMark, Shape, ShapeInstructions, ShapeText, ShapeResult, ShapeProperty,
    PropertyName, PropertyValue, ShapePicture, Picture, PictureKind, PictureGoalWidth,
    PictureGoalHeight, PictureScaleX, PictureScaleY, Binary, Object, ObjectResult, ShapeSide, PageSize,
    FootnoteStyle, EndnoteStyle, FootnoteStart, EndnoteStart, ListText, UnicodePair, UnicodePart,
};

struct WordInfo
{
    Word word;
    char16_t ch = 0;  // Word::Character: the character it stands for; Word::PictureKind:
                      // 1 PNG, 2 JPEG, 0 another format; Word::FootnoteStyle and
                      // Word::EndnoteStyle: a NoteStyle; Word::ShapeSide and
                      // Word::PageSize: a Side
};

// The meaning of a control word, or null for one not read here.
// The sides of a shape's extent; the page's width and margins.
enum Side : char16_t { Left, Top, Right, Bottom, Width };

const WordInfo* findWord(std::string_view word);

}  // namespace bw::rtf::reader
