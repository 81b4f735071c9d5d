// RTF writer. The layout follows what a Windows rich edit (versions 2 and 3) on a Russian
// system writes for a value, exactly:
//
//   {\rtf1\ansi\ansicpg1251\deff0\deflang1049{\fonttbl{\f0\fnil\fcharset204 Name;}...}CR LF
//   {\colortbl ;\red255\green0\blue0;...}CR LF          only when a run has a colour
//   \viewkind4\uc1\pard<changes> text<changes> text...\par CR LF
//   <changes> text of the next paragraph...\par CR LF
//   }CR LF
//
// - Fonts are numbered in the order of their first use; every font is declared with the
//   Cyrillic character set 204, so that text is always in code page 1251. Colours are
//   numbered from 1 in the order of first use; entry 0 is the automatic colour.
// - <changes> are the control words for what differs from the text before, in this
//   order: \cfN, \ul or \ulnone, \b or \b0, \i or \i0, \super, \sub or \nosupersub,
//   \fN, \fsN (size in half-points). The first run of the body names its font, size and
//   every property that is on.
// - One blank separates control words from the text after them; none stands before
//   another control word or \par.
// - A character that code page 1251 has is written as itself when it is printable ASCII
//   (\ { } escaped with a backslash) and as \'hh (lower-case hex) otherwise; any other
//   UTF-16 unit as \uN? with N signed 16-bit (above 32767 negative), so characters
//   beyond the BMP are two of them; "?" is the one stand-in the converter skips. A tab is \tab; a soft line break (U+2028) ends the paragraph, as \par.
//   Embedded objects (U+FFFC) are not written, nor the text of a list's markers (see
//   ListMarkers.h).
// - Every paragraph ends with \par CR LF, the last one included; no other raw line break
//   is written. Before the last \par, italic and superscript/subscript are closed, so
//   that the converter's tags close inside the value.
//
// What the rest of the program relies on: the converter of values to text takes the
// body from \viewkind/\pard on, selects code pages by \fN in the document group (so the
// body has no nested groups), treats \i without a parameter as the start of italic, and
// turns the CR LF after each \par into the value's line ends, the last two characters of
// every value. The project file's repairs leave this layout alone: no font is declared
// with character set 0, and the end is never "\par }".
#include "platform/core/RtfWriter.h"

#include "platform/core/CodePages.h"
#include "platform/core/ListMarkers.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bw::rtf {

namespace {

enum class Script { Normal, Super, Sub };

// The properties of a run as the RTF names them: font and colour are table indices.
struct Props
{
    int font = -1;  // -1: nothing written yet
    int halfPoints = -1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Script script = Script::Normal;
    int color = 0;  // 0: automatic
};

// A run of text, or (with isParagraphEnd) a paragraph mark, with the properties in
// force when it is written.
struct Piece
{
    QString text;
    Props props;
    bool isParagraphEnd = false;
};

// First pass: the pieces of the range, and the font and colour tables they use.
class Collector
{
public:
    explicit Collector(const QTextDocument* doc) : doc_(doc) {}

    void collect(int start, int end)
    {
        for (QTextBlock block = doc_->findBlock(start); block.isValid() && block.position() < end;
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const int from = std::max(fragment.position(), start);
                const int to = std::min(fragment.position() + fragment.length(), end);
                // A list's marker is shown, never taken: no value holds one.
                if (from < to && !isListMarker(fragment.charFormat()))
                    addText(fragment.text().mid(from - fragment.position(), to - from),
                            fragment.charFormat());
            }
            const int separator = block.position() + block.length() - 1;
            if (separator >= start && separator < end)
                addParagraphEnd(block, false);
        }
        addParagraphEnd(doc_->findBlock(end), true);
    }

    const std::vector<Piece>& pieces() const { return pieces_; }
    const QStringList& fonts() const { return fonts_; }
    const std::vector<QRgb>& colors() const { return colors_; }

private:
    void addText(const QString& text, const QTextCharFormat& format)
    {
        lastTextProps_ = propsOf(format);
        paragraphHasText_ = true;
        pieces_.push_back({text, lastTextProps_});
    }

    // The mark of a paragraph keeps the properties of the text before it; an empty
    // paragraph's mark has those of its block.
    void addParagraphEnd(const QTextBlock& block, bool last)
    {
        Props props = paragraphHasText_ ? lastTextProps_ : propsOf(block.charFormat());
        paragraphHasText_ = false;
        if (last) {
            props.italic = false;
            props.script = Script::Normal;
        }
        pieces_.push_back({QString(), props, true});
    }

    Props propsOf(const QTextCharFormat& format)
    {
        const QFont font = format.font().resolve(doc_->defaultFont());
        Props p;
        p.font = indexOf(fonts_, font.family());
        p.halfPoints = std::max(1, qRound(pointSize(font) * 2));
        p.bold = font.bold();
        p.italic = font.italic();
        p.underline = font.underline();
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            p.script = Script::Super;
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            p.script = Script::Sub;
        const QBrush foreground = format.foreground();
        if (foreground.style() != Qt::NoBrush)
            p.color = indexOf(colors_, foreground.color().rgb() & 0xFFFFFF) + 1;
        return p;
    }

    // Sizes taken from web pages are in pixels (96 to the inch).
    static qreal pointSize(const QFont& font)
    {
        if (font.pointSizeF() > 0)
            return font.pointSizeF();
        return font.pixelSize() > 0 ? font.pixelSize() * 0.75 : 10.0;
    }

    template <typename List, typename T>
    static int indexOf(List& list, const T& value)
    {
        const auto it = std::find(list.begin(), list.end(), value);
        if (it != list.end())
            return static_cast<int>(it - list.begin());
        list.push_back(value);
        return static_cast<int>(list.size()) - 1;
    }

    const QTextDocument* doc_;
    std::vector<Piece> pieces_;
    QStringList fonts_;
    std::vector<QRgb> colors_;
    Props lastTextProps_;
    bool paragraphHasText_ = false;
};

// Second pass: the bytes.
class Emitter
{
public:
    QByteArray write(const Collector& c)
    {
        raw("{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl");
        for (int i = 0; i < c.fonts().size(); ++i) {
            raw("{");
            word("f", i);
            word("fnil");
            word("fcharset", 204);
            QString name = c.fonts()[i];
            text(name.remove(u';'));
            raw(";}");
        }
        raw("}\r\n");
        if (!c.colors().empty()) {
            raw("{\\colortbl ;");
            for (QRgb rgb : c.colors()) {
                word("red", qRed(rgb));
                word("green", qGreen(rgb));
                word("blue", qBlue(rgb));
                raw(";");
            }
            raw("}\r\n");
        }
        raw("\\viewkind4\\uc1\\pard");
        for (const Piece& piece : c.pieces()) {
            switchTo(piece.props);
            if (piece.isParagraphEnd)
                raw("\\par\r\n");
            else
                text(piece.text);
        }
        raw("}\r\n");
        return out_;
    }

private:
    // Bytes that end a control word by themselves.
    void raw(const char* bytes)
    {
        out_ += bytes;
        needBlank_ = false;
    }

    void word(const char* name)
    {
        out_ += '\\';
        out_ += name;
        needBlank_ = true;
    }

    void word(const char* name, int n)
    {
        word(name);
        out_ += QByteArray::number(n);
    }

    void switchTo(const Props& p)
    {
        if (p.color != current_.color)
            word("cf", p.color);
        if (p.underline != current_.underline)
            word(p.underline ? "ul" : "ulnone");
        if (p.bold != current_.bold)
            word(p.bold ? "b" : "b0");
        if (p.italic != current_.italic)
            word(p.italic ? "i" : "i0");
        if (p.script != current_.script)
            word(p.script == Script::Super ? "super"
                 : p.script == Script::Sub ? "sub"
                                           : "nosupersub");
        if (p.font != current_.font)
            word("f", p.font);
        if (p.halfPoints != current_.halfPoints)
            word("fs", p.halfPoints);
        current_ = p;
    }

    // The blank that ends a control word before text.
    void separate()
    {
        if (needBlank_)
            out_ += ' ';
        needBlank_ = false;
    }

    void text(QStringView s)
    {
        static const char kHex[] = "0123456789abcdef";
        for (QChar ch : s) {
            const char16_t c = ch.unicode();
            if (c == u'\t') {
                word("tab");
                continue;
            }
            if (c == QChar::LineSeparator) {
                // A soft line break is stored as a paragraph break: the converter to text
                // ignores \line, which would glue the words on both sides together.
                needBlank_ = false;
                raw("\\par\r\n");
                continue;
            }
            if (c == QChar::ObjectReplacementCharacter)
                continue;
            separate();
            const int b = cp::toCp1251(c);
            if (c == u'\\' || c == u'{' || c == u'}') {
                out_ += '\\';
                out_ += char(c);
            } else if (b >= 0x20 && b < 0x80) {
                out_ += char(b);
            } else if (b >= 0) {
                out_ += "\\'";
                out_ += kHex[b >> 4];
                out_ += kHex[b & 15];
            } else {
                out_ += "\\u" + QByteArray::number(static_cast<int16_t>(c)) + '?';
            }
        }
    }

    QByteArray out_;
    Props current_;
    bool needBlank_ = false;
};

}  // namespace

QByteArray writeRtf(const QTextDocument* doc)
{
    return writeRtf(doc, 0, doc->characterCount() - 1);
}

QByteArray writeRtf(const QTextDocument* doc, int start, int length)
{
    const int size = doc->characterCount() - 1;  // without the document's final mark
    const int from = std::clamp(start, 0, size);
    const int to = static_cast<int>(std::clamp<qint64>(qint64(from) + length, from, size));
    Collector collector(doc);
    collector.collect(from, to);
    return Emitter().write(collector);
}

}  // namespace bw::rtf
