#include "platform/core/RtfReaderWords.h"

#include "platform/core/RtfReaderTargets.h"

#include <unordered_map>

namespace bw::rtf::reader {

const WordInfo* findWord(std::string_view word)
{
    static const std::unordered_map<std::string_view, WordInfo> table = {
        {"ansi", {Word::Ansi}}, {"mac", {Word::Mac}}, {"pc", {Word::Pc}}, {"pca", {Word::Pca}},
        {"ansicpg", {Word::AnsiCodePage}}, {"deff", {Word::DefaultFont}},
        {"uc", {Word::UnicodeSkip}}, {"u", {Word::Unicode}},
        {"fonttbl", {Word::FontTable}}, {"colortbl", {Word::ColorTable}},
        // Destinations whose text is not part of the document.
        {"stylesheet", {Word::SkippedDestination}}, {"info", {Word::SkippedDestination}},
        {"fldinst", {Word::SkippedDestination}},
        {"listtable", {Word::SkippedDestination}},
        {"listoverridetable", {Word::SkippedDestination}},
        {"revtbl", {Word::SkippedDestination}}, {"rsidtbl", {Word::SkippedDestination}},
        {"filetbl", {Word::SkippedDestination}}, {"pgdsctbl", {Word::SkippedDestination}},
        {"nonshppict", {Word::SkippedDestination}},
        {"xe", {Word::SkippedDestination}}, {"tc", {Word::SkippedDestination}},
        // The numbering properties of the older lists, written without \* by some writers:
        // their bullet or number text (\pntxtb, \pntxta) shows only in \pntext, before the item.
        {"pn", {Word::SkippedDestination}}, {"pnseclvl", {Word::SkippedDestination}},
        // The separators and continuation notices of notes, also written without \*: a
        // line the page draws above its notes, never text of the document.
        {"ftnsep", {Word::SkippedDestination}}, {"ftnsepc", {Word::SkippedDestination}},
        {"ftncn", {Word::SkippedDestination}}, {"aftnsep", {Word::SkippedDestination}},
        {"aftnsepc", {Word::SkippedDestination}}, {"aftncn", {Word::SkippedDestination}},
        // What readers that know nested tables do not read: their plain text again.
        {"nonesttables", {Word::SkippedDestination}},
        // Comments (annotations) written the older way, without \*: their author, date,
        // text and the bookmarks of the range they comment on.
        {"atnid", {Word::SkippedDestination}}, {"atnauthor", {Word::SkippedDestination}},
        {"annotation", {Word::SkippedDestination}}, {"atndate", {Word::SkippedDestination}},
        {"atntime", {Word::SkippedDestination}}, {"atnref", {Word::SkippedDestination}},
        {"atnicn", {Word::SkippedDestination}}, {"atnparent", {Word::SkippedDestination}},
        {"atrfstart", {Word::SkippedDestination}}, {"atrfend", {Word::SkippedDestination}},
        // The text of a list's bullet or number, before the item: the newer lists' and the
        // older's.
        {"listtext", {Word::ListText}}, {"pntext", {Word::ListText}},
        // Text in its ANSI and its Unicode form.
        {"upr", {Word::UnicodePair}}, {"ud", {Word::UnicodePart}},
        // Page headers and footers, notes, shapes, pictures and objects.
        {"header", {Word::Header}}, {"headerl", {Word::Header}}, {"headerr", {Word::Header}},
        {"headerf", {Word::Header}}, {"footer", {Word::Header}}, {"footerl", {Word::Header}},
        {"footerr", {Word::Header}}, {"footerf", {Word::Header}},
        {"footnote", {Word::Footnote}}, {"chftn", {Word::FootnoteMark}},
        // Footnotes and endnotes (\ftnalt) are numbered apart, each in a style of its own,
        // set for the document or for a section.
        {"ftnnar", {Word::FootnoteStyle, Arabic}}, {"sftnnar", {Word::FootnoteStyle, Arabic}},
        {"ftnnalc", {Word::FootnoteStyle, LowerAlpha}}, {"sftnnalc", {Word::FootnoteStyle, LowerAlpha}},
        {"ftnnauc", {Word::FootnoteStyle, UpperAlpha}}, {"sftnnauc", {Word::FootnoteStyle, UpperAlpha}},
        {"ftnnrlc", {Word::FootnoteStyle, LowerRoman}}, {"sftnnrlc", {Word::FootnoteStyle, LowerRoman}},
        {"ftnnruc", {Word::FootnoteStyle, UpperRoman}}, {"sftnnruc", {Word::FootnoteStyle, UpperRoman}},
        {"ftnnchi", {Word::FootnoteStyle, Chicago}}, {"sftnnchi", {Word::FootnoteStyle, Chicago}},
        {"aftnnar", {Word::EndnoteStyle, Arabic}}, {"saftnnar", {Word::EndnoteStyle, Arabic}},
        {"aftnnalc", {Word::EndnoteStyle, LowerAlpha}}, {"saftnnalc", {Word::EndnoteStyle, LowerAlpha}},
        {"aftnnauc", {Word::EndnoteStyle, UpperAlpha}}, {"saftnnauc", {Word::EndnoteStyle, UpperAlpha}},
        {"aftnnrlc", {Word::EndnoteStyle, LowerRoman}}, {"saftnnrlc", {Word::EndnoteStyle, LowerRoman}},
        {"aftnnruc", {Word::EndnoteStyle, UpperRoman}}, {"saftnnruc", {Word::EndnoteStyle, UpperRoman}},
        {"aftnnchi", {Word::EndnoteStyle, Chicago}}, {"saftnnchi", {Word::EndnoteStyle, Chicago}},
        {"ftnstart", {Word::FootnoteStart}}, {"aftnstart", {Word::EndnoteStart}},
        {"shp", {Word::Shape}}, {"shpgrp", {Word::Shape}}, {"do", {Word::Shape}},
        {"shpinst", {Word::ShapeInstructions}},
        {"shptxt", {Word::ShapeText}}, {"dptxbxtext", {Word::ShapeText}},
        {"shprslt", {Word::ShapeResult}}, {"sp", {Word::ShapeProperty}},
        {"sn", {Word::PropertyName}}, {"sv", {Word::PropertyValue}},
        {"shppict", {Word::ShapePicture}}, {"pict", {Word::Picture}},
        {"pngblip", {Word::PictureKind, 1}}, {"jpegblip", {Word::PictureKind, 2}},
        {"emfblip", {Word::PictureKind}}, {"macpict", {Word::PictureKind}},
        {"pmmetafile", {Word::PictureKind}}, {"wmetafile", {Word::PictureKind}},
        {"dibitmap", {Word::PictureKind}}, {"wbitmap", {Word::PictureKind}},
        {"picwgoal", {Word::PictureGoalWidth}}, {"pichgoal", {Word::PictureGoalHeight}},
        {"picscalex", {Word::PictureScaleX}}, {"picscaley", {Word::PictureScaleY}},
        {"shpleft", {Word::ShapeSide, Left}}, {"shptop", {Word::ShapeSide, Top}},
        {"shpright", {Word::ShapeSide, Right}}, {"shpbottom", {Word::ShapeSide, Bottom}},
        // The page's text width: the document's, or a section's.
        {"paperw", {Word::PageSize, Width}}, {"pgwsxn", {Word::PageSize, Width}},
        {"margl", {Word::PageSize, Left}}, {"marglsxn", {Word::PageSize, Left}},
        {"margr", {Word::PageSize, Right}}, {"margrsxn", {Word::PageSize, Right}},
        {"bin", {Word::Binary}}, {"object", {Word::Object}}, {"result", {Word::ObjectResult}},
        {"f", {Word::Font}}, {"fcharset", {Word::Charset}}, {"cpg", {Word::FontCodePage}},
        {"red", {Word::Red}}, {"green", {Word::Green}}, {"blue", {Word::Blue}},
        {"plain", {Word::Plain}}, {"b", {Word::Bold}}, {"i", {Word::Italic}},
        {"ul", {Word::Underline}}, {"uld", {Word::Underline}}, {"uldb", {Word::Underline}},
        {"uldash", {Word::Underline}}, {"uldashd", {Word::Underline}},
        {"uldashdd", {Word::Underline}}, {"ulhwave", {Word::Underline}},
        {"ulldash", {Word::Underline}}, {"ulth", {Word::Underline}},
        {"ulthd", {Word::Underline}}, {"ulthdash", {Word::Underline}},
        {"ulthdashd", {Word::Underline}}, {"ulthdashdd", {Word::Underline}},
        {"ulthldash", {Word::Underline}}, {"ululdbwave", {Word::Underline}},
        {"ulw", {Word::Underline}}, {"ulwave", {Word::Underline}},
        {"ulnone", {Word::UnderlineNone}},
        {"super", {Word::Super}}, {"sub", {Word::Sub}}, {"nosupersub", {Word::NoSuperSub}},
        {"up", {Word::Up}}, {"dn", {Word::Down}}, {"down", {Word::Down}},
        {"cf", {Word::Color}}, {"fs", {Word::FontSize}}, {"v", {Word::Hidden}},
        {"par", {Word::Paragraph}}, {"sect", {Word::Section}},
        {"page", {Word::Paragraph}}, {"row", {Word::Paragraph}}, {"column", {Word::Paragraph}},
        // A table in a table: its cells and rows are separated as the outer table's are;
        // its row ends in the group of its properties.
        {"nestcell", {Word::Character, '\t'}}, {"nestrow", {Word::NestedRow}},
        {"nesttableprops", {Word::NestedTableProperties}},
        {"line", {Word::Character, 0x2028}}, {"tab", {Word::Character, '\t'}},
        {"cell", {Word::Character, '\t'}}, {"emdash", {Word::Character, 0x2014}},
        {"endash", {Word::Character, 0x2013}}, {"emspace", {Word::Character, 0x2003}},
        {"enspace", {Word::Character, 0x2002}}, {"qmspace", {Word::Character, 0x2005}},
        {"bullet", {Word::Character, 0x2022}}, {"lquote", {Word::Character, 0x2018}},
        {"rquote", {Word::Character, 0x2019}}, {"ldblquote", {Word::Character, 0x201C}},
        {"rdblquote", {Word::Character, 0x201D}},
    };
    const auto it = table.find(word);
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace bw::rtf::reader
