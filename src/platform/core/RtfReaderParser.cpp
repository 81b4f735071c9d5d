// The parser's groups, control words, text and font and colour tables.
#include "platform/core/RtfReaderParser.h"

#include "platform/core/ListMarkers.h"

#include <algorithm>

namespace bw::rtf::reader {

void Parser::run()
{
    for (Token t = tokens_.next(); t.kind != Token::End; t = tokens_.next()) {
        if (t.kind == Token::GroupStart || t.kind == Token::GroupEnd) {
            skipCount_ = 0;  // a group boundary ends the stand-in bytes of \u
        } else if (skipCount_ > 0) {
            --skipCount_;
            continue;
        }
        bool ignorable = false;
        // \* applies only to the token just after it: a control word hands the decision to
        // controlWord, and anything else skips the group at once.
        if (ignorablePending_) {
            // \* makes the group skipped unless its destination is one read here.
            ignorablePending_ = false;
            if (t.kind == Token::ControlWord)
                ignorable = true;
            else
                state_.destination = Destination::Skip;
        }
        switch (t.kind) {
        case Token::GroupStart:
            pushGroup();
            break;
        case Token::GroupEnd:
            // The document group's closing brace ends the reading; bytes after it are never read.
            if (!popGroup()) {
                finish();
                return;  // the document group has ended
            }
            break;
        case Token::ControlWord:
            controlWord(t, ignorable);
            break;
        case Token::ControlSymbol:
            controlSymbol(t.ch);
            break;
        case Token::Byte:
            textByte(t.ch);
            break;
        case Token::End:
            break;
        }
    }
    finish();  // unbalanced input: keep what was read
}

void Parser::pushGroup()
{
    // Below the limit the whole state is saved. Beyond it, only what decides where text goes is
    // kept, in runs: consecutive groups that keep the same state share one entry with a count, so
    // memory grows only when that state changes.
    if (stack_.size() < kMaxDepth) {
        stack_.push_back(state_);
        return;
    }
    // Taken once, when the first group beyond the limit opens; every deeper group ends with these
    // character properties.
    if (deep_.empty())
        charsAtLimit_ = state_.chars;
    const DeepState kept{state_.destination, state_.unicodeSkip, state_.target, state_.chars.hidden};
    if (deep_.empty() || !(deep_.back().state == kept))
        deep_.push_back({kept, 0});
    ++deep_.back().groups;
}

// False when the group that ended was the document's own.
bool Parser::popGroup()
{
    // With nothing saved there is no group to close; false makes run finish.
    if (stack_.empty())
        return false;
    if (state_.destination == Destination::FontTable)
        commitFont();  // an entry without its closing ';'
    // A copy, because state_ is overwritten below and the ended group's destination, list flag and
    // target decide what must be finished.
    const GroupState ended = state_;
    // Groups beyond the depth limit close first, from the run entries, so stack_ is popped only
    // once every deeper group has closed.
    if (!deep_.empty()) {
        const DeepState& kept = deep_.back().state;
        state_.chars = charsAtLimit_;
        // Hidden text stays hidden after a deep group even though the other character properties
        // fall back to charsAtLimit_.
        state_.chars.hidden = kept.hidden;
        state_.destination = kept.destination;
        state_.unicodeSkip = kept.unicodeSkip;
        state_.target = kept.target;
        if (--deep_.back().groups == 0)
            deep_.pop_back();
    } else {
        state_ = stack_.back();
        stack_.pop_back();
    }
    // A group nested inside \pict does not end the picture; only leaving the picture destination
    // does, and the picture goes to the target it was read in.
    if (ended.destination == Destination::Picture && state_.destination != Destination::Picture)
        finishPicture(ended.target);
    // Lets markerBlank take the tab or blank that follows the marker's group.
    if (ended.listText && !state_.listText)
        markerEnded_ = true;
    // Notes, boxes and headers opened in the closed groups are finished innermost first, down to
    // the target the outer group was in.
    while (static_cast<int>(targets_.size()) - 1 > state_.target)
        finishTarget();
    return !stack_.empty();
}

void Parser::finish()
{
    // Input that ends inside a picture or inside notes still keeps them; the body's sink
    // (targets_.front()) is finished last.
    if (state_.destination == Destination::Picture)
        finishPicture(state_.target);
    while (targets_.size() > 1)
        finishTarget();
    targets_.front()->sink.finish();
}

void Parser::controlWord(const Token& t, bool ignorable)
{
    const WordInfo* info = findWord(t.word);
    // Inside a skipped destination no word acts, so nothing in it can open a note, picture or
    // table.
    if (state_.destination == Destination::Skip)
        return;
    if (!info) {
        if (ignorable)
            state_.destination = Destination::Skip;
        return;
    }
    // A destination word after \* that opens nothing here skips its group; one that opens
    // something is read.
    if (const Opened opened = destinationWord(info->word); opened != Opened::NotADestination) {
        if (opened == Opened::No && ignorable)
            state_.destination = Destination::Skip;
        return;
    }
    if (ignorable) {
        state_.destination = Destination::Skip;
        return;
    }
    const bool hasParam = t.hasParam;
    const int param = t.param;
    CharState& chars = state_.chars;
    // A toggle without a parameter or with a nonzero one turns on: "\b" and "\b2" set bold, "\b0"
    // clears it.
    const bool on = !hasParam || param != 0;
    switch (info->word) {
    case Word::Ansi: setAnsiCodePage(1252); break;
    case Word::Mac: setAnsiCodePage(10000); break;
    case Word::Pc: setAnsiCodePage(437); break;
    case Word::Pca: setAnsiCodePage(850); break;
    case Word::AnsiCodePage:
        // "\ansicpg0" or a negative value leaves the code page as it was.
        if (param > 0)
            setAnsiCodePage(param);
        break;
    case Word::DefaultFont:
        // Sets both the font \plain returns to and the font of the text that follows.
        defaultFont_ = param;
        chars.font = param;
        break;
    case Word::UnicodeSkip: state_.unicodeSkip = std::clamp(param, 0, 255); break;
    case Word::Unicode:
        if (hasParam)
            unicodeChar(param);
        skipCount_ = state_.unicodeSkip;
        break;
    case Word::FontTable: state_.destination = Destination::FontTable; break;
    case Word::ColorTable:
        state_.destination = Destination::ColorTable;
        colorDraft_ = {};
        break;
    case Word::SkippedDestination: state_.destination = Destination::Skip; break;
    case Word::Font:
        // In the font table, \fN commits the previous entry (one that had no ';') and starts a
        // draft for font N; elsewhere it picks the font of the following text.
        if (state_.destination == Destination::FontTable) {
            commitFont();
            fontDraft_ = {};
            fontDraft_.open = true;
            fontDraft_.number = param;
        } else {
            chars.font = param;
        }
        break;
    case Word::Charset:
        // The character set and code page words only fill the draft; commitFont reads them, and a
        // draft that is not open is never committed.
        if (hasParam)
            fontDraft_.charset = param;
        break;
    case Word::FontCodePage: fontDraft_.codePage = param; break;
    case Word::Red: setColorComponent(colorDraft_.red, param); break;
    case Word::Green: setColorComponent(colorDraft_.green, param); break;
    case Word::Blue: setColorComponent(colorDraft_.blue, param); break;
    case Word::Plain: {
        // Word starts the text of a list's marker with \plain: it stays the marker's.
        const bool marker = chars.listMarker;
        chars = CharState{defaultFont_};
        chars.listMarker = marker;
        break;
    }
    case Word::Bold: chars.bold = on; break;
    case Word::Italic: chars.italic = on; break;
    case Word::Underline: chars.underline = on; break;
    case Word::UnderlineNone: chars.underline = false; break;
    case Word::Super: chars.script = Script::Super; break;
    case Word::Sub: chars.script = Script::Sub; break;
    case Word::NoSuperSub: chars.script = Script::Normal; break;
    case Word::Up: chars.script = on ? Script::Super : Script::Normal; break;
    case Word::Down: chars.script = on ? Script::Sub : Script::Normal; break;
    case Word::Color: chars.color = param; break;
    case Word::FontSize:
        // Up to the rich edit's largest size, 1638 points.
        chars.halfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24;
        break;
    case Word::Hidden: chars.hidden = on; break;
    case Word::Paragraph: paragraph(); break;
    case Word::NestedRow:
        // Text in the nested table's properties is dropped, so the destination is switched to Text
        // just for the row's paragraph break, then restored.
        if (state_.destination == Destination::TableProperties) {
            state_.destination = Destination::Text;
            paragraph();
            state_.destination = Destination::TableProperties;
        } else {
            paragraph();
        }
        break;
    case Word::Section:
        paragraph();
        // Only a section break in the body lets a header text shown earlier be shown again in the
        // new section.
        if (state_.target == 0)
            sectionHeaders_.clear();
        break;
    case Word::Character: textChar(info->ch); break;
    case Word::FootnoteMark: footnoteMark(); break;
    case Word::FootnoteStyle: footnotes_.style = NoteStyle(info->ch); break;
    case Word::EndnoteStyle: endnotes_.style = NoteStyle(info->ch); break;
    case Word::FootnoteStart:
        if (hasParam)
            footnotes_.start = std::clamp(param, 1, kMaxNoteStart);
        break;
    case Word::EndnoteStart:
        if (hasParam)
            endnotes_.start = std::clamp(param, 1, kMaxNoteStart);
        break;
    case Word::PictureKind:
        // info->ch selects the kind: 1 PNG, 2 JPEG, anything else a kind that is not decoded.
        if (state_.destination == Destination::Picture)
            picture_.kind = info->ch == 1   ? PictureDraft::Kind::Png
                            : info->ch == 2 ? PictureDraft::Kind::Jpeg
                                            : PictureDraft::Kind::Other;
        break;
    // The sizes and scales are written into the draft at any point; the draft is reset when the
    // next picture opens.
    case Word::PictureGoalWidth: picture_.goalWidth = param; break;
    case Word::PictureGoalHeight: picture_.goalHeight = param; break;
    case Word::PictureScaleX: picture_.scaleX = param; break;
    case Word::PictureScaleY: picture_.scaleY = param; break;
    case Word::ShapeSide:
        if (state_.destination == Destination::Shape && hasParam)
            state_.shape.sides[info->ch] = param;
        break;
    case Word::PageSize:
        if (hasParam)
            (info->ch == Width ? pageWidth_ : info->ch == Left ? marginLeft_ : marginRight_) = param;
        break;
    case Word::Binary:
        // \bin bytes are raw picture data; a half-read hex digit before them is dropped.
        if (state_.destination == Destination::Picture) {
            picture_.highNibble = -1;
            for (char byte : t.binary)
                pictureByte(static_cast<unsigned char>(byte));
        }
        break;
    default:
        break;  // the destinations, above
    }
}

void Parser::controlSymbol(char symbol)
{
    if (state_.destination == Destination::Skip)
        return;
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // Escaped braces and backslashes are text bytes of whatever destination is open, so they
        // can also be part of a font's name.
        textByte(symbol);
        break;
    case '~':
        textChar(0x00A0);
        break;
    case '_':
        textChar(0x2011);
        break;
    case '*':  // an ignorable destination: skipped unless the next word is read here
        ignorablePending_ = true;
        break;
    case '\r':
    case '\n':
        // A backslash before a line break is a paragraph mark, as \par is.
        paragraph();
        break;
    default:  // \- (optional hyphen) and the rest show nothing
        break;
    }
}

void Parser::paragraph()
{
    if (state_.destination == Destination::Text && !state_.chars.hidden) {
        // A paragraph ends a pending note mark, which then shows nothing, and ends the span after
        // a list's marker.
        markPending_ = false;
        markerEnded_ = false;
        // The paragraph break takes the current character format.
        prepareRun();
        sink().paragraph();
    }
}

void Parser::textByte(char byte)
{
    switch (state_.destination) {
    case Destination::Text:
        if (!state_.chars.hidden && !markerBlank(static_cast<unsigned char>(byte))) {
            // The byte goes to the sink undecoded, with the code page of the current font for it
            // to decode in; a blank or tab does not count as the start of a note's text.
            sink().appendByte(byte, prepareRun());
            wroteText(byte == ' ' || byte == '\t');
        }
        break;
    case Destination::FontTable:
        if (byte == ';')
            commitFont();
        else if (fontDraft_.open)
            fontDraft_.nameBytes.add(byte, fontDraft_.nameCodePage(ansiCodePage_), fontDraft_.name);
        break;
    case Destination::ColorTable:
        if (byte == ';')
            commitColor();
        break;
    case Destination::PropertyName:
        // Names are capped at 64 bytes and blanks are dropped; only "pib" and "gtextUNICODE" are
        // compared later.
        if (propertyName_.size() < 64 && byte != ' ')
            propertyName_ += byte;
        break;
    case Destination::Picture:
        pictureHexDigit(byte);
        break;
    case Destination::Skip:
    case Destination::Shape:
    case Destination::Object:
    case Destination::TableProperties:
    case Destination::UnicodePair:
        break;
    }
}

void Parser::textChar(char16_t c)
{
    switch (state_.destination) {
    case Destination::Text:
        if (!state_.chars.hidden && !markerBlank(c)) {
            prepareRun();
            sink().appendChar(c);
            wroteText(QChar(c).isSpace());
        }
        break;
    case Destination::FontTable:
        if (fontDraft_.open) {
            fontDraft_.nameBytes.flushTo(fontDraft_.name);
            fontDraft_.name += QChar(c);
        }
        break;
    default:
        break;
    }
}

void Parser::textCode(char32_t c)
{
    // A code above U+FFFF is written as a surrogate pair: U+1F600 gives D83D then DE00.
    if (QChar::requiresSurrogates(c)) {
        textChar(QChar::highSurrogate(c));
        textChar(QChar::lowSurrogate(c));
    } else {
        textChar(char16_t(c));
    }
}

// A tab or blank just after a list's marker (outside its group) belongs to the marker: it
// is written as the marker's text, or (in a paste) not at all. True when c was taken so.
bool Parser::markerBlank(char16_t c)
{
    if (!markerEnded_)
        return false;
    // Blanks and tabs after the marker are all taken until the first other character; "{\listtext
    // 1.}\tText" writes the tab as marker text, and "T" ends the span.
    if (c != u' ' && c != u'\t') {
        markerEnded_ = false;
        return false;
    }
    if (content_ == Content::Whole) {
        const CharState saved = state_.chars;
        state_.chars.listMarker = true;
        prepareRun();
        sink().appendChar(c);
        state_.chars = saved;
    }
    return true;
}

// \uN: N is a signed 16-bit number. Symbol fonts put their glyphs at U+F020..U+F0FF as
// well: those read through the table of the font they stand in, and through Symbol's in
// an ordinary font.
void Parser::unicodeChar(int n)
{
    if (n < 0)
        n += 65536;
    // Values below -32768 or above 65535 write nothing.
    if (n < 0 || n > 0xFFFF)
        return;
    const auto c = static_cast<char16_t>(n);
    if (state_.destination != Destination::Text || !symbols::isSymbolPrivateUse(c)) {
        textChar(c);
        return;
    }
    const int codePage = prepareRun();
    const symbols::SymbolFont font = isSymbolCodePage(codePage) ? symbolFontOf(codePage) : symbols::SymbolFont::Symbol;
    // A glyph that maps to 0 writes nothing.
    if (const char32_t glyph = symbols::glyphToUnicode(font, static_cast<unsigned char>(c & 0xFF)))
        textCode(glyph);
}

// Brings the sink's format in line with the character state; returns the code page
// of the current font.
int Parser::prepareRun()
{
    // The format is rebuilt only when the character state changes or runValid_ was cleared by a
    // change to the code page, fonts, colours or target.
    if (runValid_ && runChars_ == state_.chars)
        return runCodePage_;
    runChars_ = state_.chars;
    runValid_ = true;
    const auto font = fonts_.find(runChars_.font);
    const bool known = font != fonts_.end();
    // A font number missing from the table reads in the document's code page.
    runCodePage_ = known ? font->second.codePage : ansiCodePage_;

    // A fresh format each time, so any property not set below returns to its default.
    QTextCharFormat format;
    // Symbol text has been mapped to Unicode and shows in the surrounding font.
    if (known && !isSymbolCodePage(runCodePage_) && !font->second.name.isEmpty())
        format.setFontFamilies({font->second.name});
    if (runChars_.listMarker)
        format.setProperty(kListMarkerProperty, true);
    format.setFontPointSize(runChars_.halfPoints / 2.0);
    format.setFontWeight(runChars_.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(runChars_.italic);
    format.setFontUnderline(runChars_.underline);
    if (runChars_.script == Script::Super)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (runChars_.script == Script::Sub)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // "\cf0", an index beyond the table and an entry with no components all leave the default text
    // colour.
    if (runChars_.color > 0 && runChars_.color < static_cast<int>(colors_.size())
        && colors_[runChars_.color].isValid())
        format.setForeground(colors_[runChars_.color]);
    sink().setFormat(format);
    return runCodePage_;
}

void Parser::setAnsiCodePage(int codePage)
{
    ansiCodePage_ = codePage;
    // Fonts not in the table read in this code page, so the cached run is stale.
    runValid_ = false;
}

void Parser::commitFont()
{
    // A ';' or group end after the entry was committed does nothing.
    if (!fontDraft_.open)
        return;
    fontDraft_.nameBytes.flushTo(fontDraft_.name);
    const QString name = fontDraft_.name.trimmed();
    int codePage = fontDraft_.effectiveCodePage(ansiCodePage_);
    // A symbol font is known by its name, or by its character set alone.
    if (const auto symbolFont = symbols::symbolFontOf(name, isSymbolCodePage(codePage)))
        codePage = symbolCodePage(*symbolFont);
    // A font number given twice keeps its last entry.
    fonts_[fontDraft_.number] = {name, codePage};
    fontDraft_ = {};
    runValid_ = false;
}

void Parser::setColorComponent(int& component, int value)
{
    component = std::clamp(value, 0, 255);
    colorDraft_.given = true;
}

void Parser::commitColor()
{
    // Each ';' adds an entry, even an empty one, so indices match \cfN:
    // "{\colortbl;\red255\green0\blue0;}" gives entry 0 invalid (the default) and entry 1 red.
    colors_.push_back(colorDraft_.given
                          ? QColor(colorDraft_.red, colorDraft_.green, colorDraft_.blue)
                          : QColor());
    colorDraft_ = {};
    runValid_ = false;
}

}  // namespace bw::rtf::reader
