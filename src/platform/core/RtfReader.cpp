// RTF reader: a tokenizer that splits the bytes into groups, control words and text
// bytes; a parser that keeps the group state on a stack, fills the font and colour
// tables and routes text by destination; and a sink that decodes text bytes in their
// font's code page and inserts formatted runs at a QTextCursor.
#include "platform/core/RtfReader.h"

#include "export/core/RtfToText.h"

#include "platform/core/CodePages.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bw::rtf {

namespace {

// ---------------------------------------------------------------------------------
// Code pages

// Not a code page: the bytes of a Symbol font (character set 2) are its own characters.
constexpr int kSymbolCodePage = 42;

// Code page of a font's character set. "ANSI" (0) and "default" (1) text is in the
// document's ANSI code page: Russian Word and rich edits write \ansicpg1251 and put
// Cyrillic text under character set 0. OEM and Macintosh text is taken in the code pages
// a Russian system uses for them.
int charsetToCodePage(int charset, int ansiCodePage)
{
    switch (charset) {
    case 2: return kSymbolCodePage;
    case 77: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 866;
    default: return ansiCodePage;
    }
}

const char* doubleByteCharset(int codePage)
{
    switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default: return nullptr;
    }
}

// Double-byte text through iconv. A byte that starts no valid character is dropped and
// decoding goes on with the next one; an incomplete character at the end is dropped.
void decodeDoubleByte(const QByteArray& bytes, const char* charset, QString& out)
{
    iconv_t cd = iconv_open("UTF-16LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    QByteArray buffer(bytes.size() * 4 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = static_cast<size_t>(buffer.size());
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const qsizetype produced = buffer.size() - static_cast<qsizetype>(outLeft);
        out += QStringView(reinterpret_cast<const char16_t*>(buffer.constData()), produced / 2);
        if (rc != static_cast<size_t>(-1) || errno == EINVAL)
            break;
        ++in;  // EILSEQ: skip the offending byte
        --inLeft;
    }
    iconv_close(cd);
}

void decodeBytes(const QByteArray& bytes, int codePage, QString& out)
{
    if (codePage == kSymbolCodePage) {
        for (char b : bytes)
            if (const char16_t c = bw::SymbolToUnicode(static_cast<unsigned char>(b)))
                out += QChar(c);
        return;
    }
    if (const char* charset = doubleByteCharset(codePage)) {
        decodeDoubleByte(bytes, charset, out);
        return;
    }
    // An unknown code page is read as the operators' system code page.
    const auto* table = cp::singleByteTable(codePage);
    if (!table)
        table = cp::singleByteTable(1251);
    for (char b : bytes) {
        const char16_t c = (*table)[static_cast<unsigned char>(b)];
        if (c != cp::kNoChar)
            out += QChar(c);
    }
}

// Text bytes of one code page, decoded together so that the two bytes of a double-byte
// character meet however they were written (\'hh or raw).
class ByteRun
{
public:
    void add(char byte, int codePage, QString& out)
    {
        if (codePage != codePage_)
            flushTo(out);
        codePage_ = codePage;
        bytes_ += byte;
    }

    void flushTo(QString& out)
    {
        if (bytes_.isEmpty())
            return;
        decodeBytes(bytes_, codePage_, out);
        bytes_.clear();
    }

private:
    QByteArray bytes_;
    int codePage_ = 0;
};

// ---------------------------------------------------------------------------------
// Tokenizer

struct Token
{
    enum Kind { End, GroupStart, GroupEnd, ControlWord, ControlSymbol, Byte };
    Kind kind = End;
    std::string_view word;  // ControlWord: the letters
    bool hasParam = false;
    int param = 0;
    char ch = 0;  // ControlSymbol: the symbol; Byte: a text byte, raw or from \'hh
    std::string_view binary;  // \binN: the N bytes that follow it

    static Token make(Kind kind, char ch = 0)
    {
        Token t;
        t.kind = kind;
        t.ch = ch;
        return t;
    }
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Tokenizer
{
public:
    Tokenizer(const QByteArray& data, qsizetype start)
        : data_(data.constData()), size_(data.size()), pos_(start)
    {
    }

    Token next()
    {
        while (pos_ < size_) {
            const char c = data_[pos_++];
            switch (c) {
            case '{':
                return Token::make(Token::GroupStart);
            case '}':
                return Token::make(Token::GroupEnd);
            case '\r':
            case '\n':
                continue;  // line breaks of the file are not text
            case '\\':
                if (pos_ == size_)
                    return {};
                if (isLetter(data_[pos_]))
                    return controlWord();
                if (data_[pos_] == '\'') {
                    ++pos_;
                    if (const int byte = hexByte(); byte >= 0)
                        return Token::make(Token::Byte, static_cast<char>(byte));
                    continue;  // a malformed \' escape is dropped
                }
                return Token::make(Token::ControlSymbol, data_[pos_++]);
            default:
                return Token::make(Token::Byte, c);
            }
        }
        return {};
    }

private:
    // The two hex digits after \', or -1 (having consumed the valid digits) when they
    // are missing.
    int hexByte()
    {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            const int digit = pos_ < size_ ? hexValue(data_[pos_]) : -1;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
            ++pos_;
        }
        return value;
    }

    Token controlWord()
    {
        Token t = Token::make(Token::ControlWord);
        const qsizetype start = pos_;
        while (pos_ < size_ && isLetter(data_[pos_]))
            ++pos_;
        t.word = std::string_view(data_ + start, static_cast<size_t>(pos_ - start));

        bool negative = false;
        if (pos_ + 1 < size_ && data_[pos_] == '-' && isDigit(data_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        long long value = 0;
        while (pos_ < size_ && isDigit(data_[pos_])) {
            value = std::min<long long>(value * 10 + (data_[pos_] - '0'), INT_MAX);
            t.hasParam = true;
            ++pos_;
        }
        t.param = static_cast<int>(negative ? -value : value);
        if (pos_ < size_ && data_[pos_] == ' ')
            ++pos_;  // the delimiting blank belongs to the control word

        if (t.word == "bin" && t.param > 0) {  // binary data follows: never text
            const qsizetype length = std::min<qsizetype>(t.param, size_ - pos_);
            t.binary = std::string_view(data_ + pos_, static_cast<size_t>(length));
            pos_ += length;
        }
        return t;
    }

    const char* data_;
    qsizetype size_;
    qsizetype pos_;
};

// ---------------------------------------------------------------------------------
// Group state

enum class Destination {
    Text,
    FontTable,
    ColorTable,
    Skip,
    Shape,         // a shape or drawing object: only its text box and picture are read
    PropertyName,  // the name of a shape property
    Picture,       // the data of a picture
    Object,        // an embedded object: only its result is read
};
enum class Script { Normal, Super, Sub };

struct CharState
{
    int font = -1;
    int halfPoints = 24;  // RTF's default size, 12 points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool hidden = false;
    Script script = Script::Normal;
    int color = 0;

    bool operator==(const CharState&) const = default;
};

struct GroupState
{
    CharState chars;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;  // \uc: bytes that stand in for a \u character
    int target = 0;       // where the text goes: the body, or a note or text box being read
};

struct Font
{
    QString name;
    int codePage = 0;
};

// A font table entry while its description is being read.
struct FontDraft
{
    bool open = false;
    int number = 0;
    int charset = -1;  // -1: no \fcharset
    int codePage = 0;  // \cpg, 0: none
    QString name;
    ByteRun nameBytes;

    int effectiveCodePage(int ansiCodePage) const
    {
        if (codePage > 0)
            return codePage;
        return charset >= 0 ? charsetToCodePage(charset, ansiCodePage) : ansiCodePage;
    }
};

struct ColorDraft
{
    int red = 0;
    int green = 0;
    int blue = 0;
    bool given = false;  // an entry without components is the automatic colour
};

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
// What stands in the text for a picture that is not shown.
constexpr const char* kPictureSign = "[рисунок]";

// How automatic note marks are numbered.
enum NoteStyle : char16_t { Arabic, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman, Chicago };

// The mark of automatic note number n (from 1) in a numbering style.
QString noteMark(int n, NoteStyle style)
{
    // Numbers beyond what a style writes in a few characters are written in figures.
    if (n > 4 * 26)
        style = style == LowerRoman || style == UpperRoman ? style : Arabic;
    switch (style) {
    case LowerAlpha:
    case UpperAlpha: {
        // a..z, then aa..zz, as word processors go on.
        const QChar letter(char16_t((style == LowerAlpha ? u'a' : u'A') + (n - 1) % 26));
        return QString((n - 1) / 26 + 1, letter);
    }
    case LowerRoman:
    case UpperRoman: {
        if (n >= 4000)
            return QString::number(n);
        static const std::pair<int, const char*> numerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
            {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
        QString roman;
        for (const auto& [value, numeral] : numerals)
            for (; n >= value; n -= value)
                roman += QLatin1String(numeral);
        return style == UpperRoman ? roman.toUpper() : roman;
    }
    case Chicago: {
        // *, dagger, double dagger, section sign, then each doubled, tripled...
        static const char16_t signs[] = {u'*', u'\u2020', u'\u2021', u'\u00A7'};
        return QString((n - 1) / 4 + 1, QChar(signs[(n - 1) % 4]));
    }
    case Arabic:
        break;
    }
    return QString::number(n);
}

// The largest number automatic notes may start from.
constexpr int kMaxNoteStart = 1'000'000;

// The automatic numbers of one kind of note.
struct NoteNumbering
{
    int start = 1;
    qint64 taken = 0;
    NoteStyle style = Arabic;

    QString next() { return noteMark(int(std::min<qint64>(start + taken++, INT_MAX)), style); }
};

// ---------------------------------------------------------------------------------
// Control words

enum class Word {
    Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, UnicodeSkip, Unicode,
    FontTable, ColorTable, SkippedDestination,
    Font, Charset, FontCodePage, Red, Green, Blue,
    Plain, Bold, Italic, Underline, UnderlineNone, Super, Sub, NoSuperSub, Up, Down,
    Color, FontSize, Hidden, Paragraph, Section, Character,
    Header, Footnote, FootnoteMark, Shape, ShapeInstructions, ShapeText, ShapeResult, ShapeProperty,
    PropertyName, PropertyValue, ShapePicture, Picture, PictureKind, PictureGoalWidth,
    PictureGoalHeight, PictureScaleX, PictureScaleY, Binary, Object, ObjectResult,
    FootnoteStyle, EndnoteStyle, FootnoteStart, EndnoteStart,
};

struct WordInfo
{
    Word word;
    char16_t ch = 0;  // Word::Character: the character it stands for; Word::PictureKind:
                      // 1 PNG, 2 JPEG, 0 another format; Word::FootnoteStyle and
                      // Word::EndnoteStyle: a NoteStyle
};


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
        {"page", {Word::Paragraph}}, {"row", {Word::Paragraph}},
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

// ---------------------------------------------------------------------------------
// Sink

// Blank: no character but white space and paragraph marks (a picture is not blank).
bool isBlank(const QTextDocument& doc)
{
    return doc.toRawText().trimmed().isEmpty();
}

// A document that only carries text from one place to another: it records no undo steps.
std::unique_ptr<QTextDocument> scratchDocument()
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    return doc;
}

struct Target;

// A note, text box or header read in a note, box or header: it waits in the document of the
// one it was read in, and goes into the body with it, each document copied once however
// deep they nest. position is in that document: the end of the paragraph it follows (a
// note, or a box whose paragraph had not begun) or the start of the one it precedes.
struct Placed
{
    int position = 0;
    bool after = true;
    std::unique_ptr<Target> target;
};

void insertTree(QTextCursor& at, const Target& target);

// Collects decoded text of one format and inserts it at the cursor. A paragraph mark is
// inserted only when text or another mark follows it, so the RTF's closing \par ends
// the text instead of adding an empty paragraph.
//
// Notes wait for the end of the paragraph that holds their marks and follow it, each as
// a paragraph (or several) of its own; a text box goes before the paragraph it is
// anchored in, a page header or footer before the first paragraph of its section. Either
// way the text around a mark or an anchor stays in one piece. The body takes them in at
// once; a note's, box's or header's own document records where they go (children).
class DocumentSink
{
public:
    DocumentSink(QTextCursor& cursor, std::vector<Placed>* children)
        : cursor_(cursor), start_(cursor.position()), children_(children)
    {
    }

    void setFormat(const QTextCharFormat& format)
    {
        flush();
        format_ = format;
    }

    void appendByte(char byte, int codePage) { bytes_.add(byte, codePage, text_); }

    void appendChar(char16_t c)
    {
        bytes_.flushTo(text_);
        text_ += QChar(c);
    }

    void paragraph()
    {
        flush();
        putNotes();
        if (paragraphPending_)
            cursor_.insertBlock();
        if (cursor_.block().length() == 1)  // an empty paragraph shows its mark's format
            cursor_.setBlockCharFormat(format_);
        paragraphPending_ = true;
    }

    void image(const QTextImageFormat& format)
    {
        flush();
        startParagraph();
        cursor_.insertImage(format);
    }

    // Text that stands for something not shown, in the format of the text around it.
    void sign(const QString& text)
    {
        flush();
        startParagraph();
        cursor_.insertText(text, format_);
    }

    // A note whose mark is in the paragraph being written.
    void addNote(std::unique_ptr<Target> note) { notes_.push_back(std::move(note)); }

    // A text box anchored in the paragraph being written, or a header or footer of the
    // section it begins.
    void addBeforeParagraph(std::unique_ptr<Target> box)
    {
        flush();
        if (paragraphPending_) {
            // The anchor paragraph has not begun: the box follows the one that ended.
            if (children_) {
                children_->push_back({cursor_.position(), true, std::move(box)});
                return;
            }
            cursor_.insertBlock();
            insertTree(cursor_, *box);
            return;
        }
        const int blockStart = cursor_.block().position();
        if (children_) {
            children_->push_back({blockStart, false, std::move(box)});
            return;
        }
        QTextCursor at(cursor_);
        at.setPosition(std::max(blockStart, start_));
        if (at.position() > blockStart)  // pasted into the middle of a paragraph
            at.insertBlock();
        insertTree(at, *box);
        at.insertBlock();
    }

    void finish()
    {
        flush();
        putNotes();
    }

private:
    void startParagraph()
    {
        if (paragraphPending_) {
            cursor_.insertBlock();
            paragraphPending_ = false;
        }
    }

    void flush()
    {
        bytes_.flushTo(text_);
        text_.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
        if (text_.isEmpty())
            return;
        startParagraph();
        cursor_.insertText(text_, format_);
        text_.clear();
    }

    void putNotes()
    {
        for (std::unique_ptr<Target>& note : notes_) {
            if (children_) {
                children_->push_back({cursor_.position(), true, std::move(note)});
            } else {
                cursor_.insertBlock();
                insertTree(cursor_, *note);
            }
        }
        notes_.clear();
    }

    QTextCursor& cursor_;
    const int start_;  // where the text began: a paste may land inside a paragraph
    std::vector<Placed>* children_;  // null for the body
    QTextCharFormat format_;
    ByteRun bytes_;
    QString text_;
    bool paragraphPending_ = false;
    std::vector<std::unique_ptr<Target>> notes_;  // waiting for the end of the paragraph
};

// Where text goes: the body, or a note, text box or page header or footer read into a
// document of its own until its group ends.
struct Target
{
    enum class Kind { Body, Note, Box, Header };

    explicit Target(QTextCursor& bodyCursor) : kind(Kind::Body), sink(bodyCursor, nullptr) {}
    // Its document is written inside one edit block, as the body is: outside one, every
    // insertion lays out the whole paragraph again to place the cursor, which takes time in
    // the square of a long paragraph's runs.
    explicit Target(Kind k) : kind(k), doc(scratchDocument()), cursor(doc.get()), sink(cursor, &children)
    {
        cursor.beginEditBlock();
    }

    Kind kind;
    std::unique_ptr<QTextDocument> doc;  // a note's, box's or header's own
    QTextCursor cursor;
    std::vector<Placed> children;  // what was read in it, in the order of its document
    DocumentSink sink;
    QString mark;  // a note's automatic mark; empty: its mark is text of its own
    bool markShown = false;
    bool begun = false;  // more than blanks written
};

// Puts a note's, box's or header's document at position, with everything read in it in its
// place, and no empty paragraph at its end; returns where it ends. Every document is copied
// once, and no cursor stays in the document meanwhile (each would be moved at every edit).
int insertTree(QTextDocument* doc, int position, const Target& target)
{
    const int before = doc->characterCount();
    {
        QTextCursor at(doc);
        at.setPosition(position);
        at.insertFragment(QTextDocumentFragment(target.doc.get()));
    }
    const int own = doc->characterCount() - before;
    const auto breakAt = [doc](int where) {
        QTextCursor at(doc);
        at.setPosition(where);
        at.insertBlock();
    };
    // From the last to the first, so that the positions of those before stay true.
    for (auto it = target.children.rbegin(); it != target.children.rend(); ++it) {
        const int there = position + std::clamp(it->position, 0, own);
        if (it->after) {
            breakAt(there);
            insertTree(doc, there + 1, *it->target);
        } else {
            breakAt(insertTree(doc, there, *it->target));
        }
    }
    // No empty paragraph at the end: the text that follows begins its own.
    QTextCursor end(doc);
    end.setPosition(position + (doc->characterCount() - before));
    while (end.position() > position && end.position() == end.block().position())
        end.deletePreviousChar();
    return end.position();
}

void insertTree(QTextCursor& at, const Target& target)
{
    at.setPosition(insertTree(at.document(), at.position(), target));
}

// Resource names of pictures, unique in the process, so that a pasted picture never takes
// the name of one the document holds.
QUrl newPictureName()
{
    static std::atomic<quint64> counter{0};
    return QUrl(QStringLiteral("rtf-picture:%1").arg(++counter));
}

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

// The picture decoded no larger than twice the size it is shown at, or a null image for
// data that is not a picture of its kind or too large to decode. shown gets the size in
// pixels (96 to the inch) the document asks for.
QImage decodePicture(const PictureDraft& p, QSizeF& shown)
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
    const double width = p.goalWidth > 0 ? p.goalWidth / 15.0 : natural.width();
    const double height = p.goalHeight > 0 ? p.goalHeight / 15.0 : natural.height();
    shown = QSizeF(width * (p.scaleX > 0 ? p.scaleX : 100) / 100.0, height * (p.scaleY > 0 ? p.scaleY : 100) / 100.0);
    // Made smaller to the largest side whole, so that it keeps its proportions.
    if (const double larger = std::max(shown.width(), shown.height()); larger > kMaxShownSide)
        shown *= kMaxShownSide / larger;
    shown = QSizeF(std::max(shown.width(), 1.0), std::max(shown.height(), 1.0));
    const QSize decoded(std::min(natural.width(), std::max(1, qRound(shown.width() * 2))),
                        std::min(natural.height(), std::max(1, qRound(shown.height() * 2))));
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

// ---------------------------------------------------------------------------------
// Parser

class Parser
{
public:
    Parser(const QByteArray& rtf, qsizetype start, QTextCursor& cursor, Content content)
        : tokens_(rtf, start), document_(cursor.document()), content_(content)
    {
        targets_.push_back(std::make_unique<Target>(cursor));
    }

    void run()
    {
        for (Token t = tokens_.next(); t.kind != Token::End; t = tokens_.next()) {
            if (t.kind == Token::GroupStart || t.kind == Token::GroupEnd) {
                skipCount_ = 0;  // a group boundary ends the stand-in bytes of \u
            } else if (skipCount_ > 0) {
                --skipCount_;
                continue;
            }
            bool ignorable = false;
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

private:
    // Groups deeper than this keep only what decides where their text goes, not their
    // formatting: each of them ends with the formatting of the group at this depth. Runs of
    // such groups alike take one entry, so that memory stays bounded.
    static constexpr size_t kMaxDepth = 1000;
    // Notes, boxes and headers open one inside another at most: one deeper is read as text
    // of the one it is in.
    static constexpr size_t kMaxTargets = 1000;

    struct DeepState
    {
        Destination destination = Destination::Text;
        int unicodeSkip = 1;
        int target = 0;
        bool hidden = false;

        bool operator==(const DeepState&) const = default;
    };
    struct DeepRun
    {
        DeepState state;
        size_t groups = 0;
    };

    DocumentSink& sink() { return targets_[static_cast<size_t>(state_.target)]->sink; }
    Target& target() { return *targets_[static_cast<size_t>(state_.target)]; }

    void pushGroup()
    {
        if (stack_.size() < kMaxDepth) {
            stack_.push_back(state_);
            return;
        }
        if (deep_.empty())
            charsAtLimit_ = state_.chars;
        const DeepState kept{state_.destination, state_.unicodeSkip, state_.target, state_.chars.hidden};
        if (deep_.empty() || !(deep_.back().state == kept))
            deep_.push_back({kept, 0});
        ++deep_.back().groups;
    }

    // False when the group that ended was the document's own.
    bool popGroup()
    {
        if (stack_.empty())
            return false;
        if (state_.destination == Destination::FontTable)
            commitFont();  // an entry without its closing ';'
        const GroupState ended = state_;
        if (!deep_.empty()) {
            const DeepState& kept = deep_.back().state;
            state_.chars = charsAtLimit_;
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
        if (ended.destination == Destination::Picture && state_.destination != Destination::Picture)
            finishPicture(ended.target);
        while (static_cast<int>(targets_.size()) - 1 > state_.target)
            finishTarget();
        return !stack_.empty();
    }

    void finish()
    {
        if (state_.destination == Destination::Picture)
            finishPicture(state_.target);
        while (targets_.size() > 1)
            finishTarget();
        targets_.front()->sink.finish();
    }

    // Whether notes, boxes, headers and pictures are read: a paste takes the body text alone.
    bool canOpen() const { return content_ == Content::Whole; }
    bool canOpenTarget() const { return canOpen() && targets_.size() < kMaxTargets; }

    void openTarget(Target::Kind kind, const QString& mark = {})
    {
        markPending_ = false;
        targets_.push_back(std::make_unique<Target>(kind));
        targets_.back()->mark = mark;
        state_.target = static_cast<int>(targets_.size()) - 1;
        runValid_ = false;
    }

    // The innermost note, box or header has ended: it goes to the target it was read in.
    void finishTarget()
    {
        std::unique_ptr<Target> ended = std::move(targets_.back());
        targets_.pop_back();
        runValid_ = false;
        markPending_ = false;
        ended->sink.finish();
        ended->cursor.endEditBlock();
        QTextDocument& doc = *ended->doc;
        if (isBlank(doc) && ended->children.empty())
            return;
        // Word writes the headers of left and right pages alike: a text is shown once in
        // its section.
        if (ended->kind == Target::Kind::Header) {
            QString text = doc.toRawText();
            while (text.endsWith(QChar::ParagraphSeparator))
                text.chop(1);
            if (!sectionHeaders_.insert(text).second)
                return;
        }
        DocumentSink& into = targets_.back()->sink;
        if (ended->kind == Target::Kind::Box || ended->kind == Target::Kind::Header) {
            into.addBeforeParagraph(std::move(ended));
            return;
        }
        if (ended->markShown) {
            // A tab stop after the mark (an office suite's way) is a blank here.
            const QString& mark = ended->mark;
            if (doc.begin().text().startsWith(mark + u'\t')) {
                QTextCursor tab(&doc);
                tab.setPosition(int(mark.size()));
                tab.setPosition(int(mark.size()) + 1, QTextCursor::KeepAnchor);
                tab.insertText(QStringLiteral(" "), tab.charFormat());
            }
        } else if (!ended->mark.isEmpty()) {
            // A note that does not repeat its automatic mark begins with it all the same.
            const int before = doc.characterCount();
            QTextCursor start(&doc);
            QTextCharFormat format = start.charFormat();
            start.insertText(QStringLiteral(" "), format);
            start.setPosition(0);
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            start.insertText(ended->mark, format);
            for (Placed& child : ended->children)
                child.position += doc.characterCount() - before;
        }
        into.addNote(std::move(ended));
    }

    void controlWord(const Token& t, bool ignorable)
    {
        const WordInfo* info = findWord(t.word);
        if (state_.destination == Destination::Skip)
            return;
        if (!info) {
            if (ignorable)
                state_.destination = Destination::Skip;
            return;
        }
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
        const bool on = !hasParam || param != 0;
        switch (info->word) {
        case Word::Ansi: setAnsiCodePage(1252); break;
        case Word::Mac: setAnsiCodePage(10000); break;
        case Word::Pc: setAnsiCodePage(437); break;
        case Word::Pca: setAnsiCodePage(850); break;
        case Word::AnsiCodePage:
            if (param > 0)
                setAnsiCodePage(param);
            break;
        case Word::DefaultFont:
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
            if (state_.destination == Destination::FontTable) {
                commitFont();
                fontDraft_ = {};
                fontDraft_.open = true;
                fontDraft_.number = param;
            } else {
                chars.font = param;
            }
            break;
        case Word::Charset: fontDraft_.charset = param; break;
        case Word::FontCodePage: fontDraft_.codePage = param; break;
        case Word::Red: setColorComponent(colorDraft_.red, param); break;
        case Word::Green: setColorComponent(colorDraft_.green, param); break;
        case Word::Blue: setColorComponent(colorDraft_.blue, param); break;
        case Word::Plain: chars = CharState{defaultFont_}; break;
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
        case Word::Section:
            paragraph();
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
            if (state_.destination == Destination::Picture)
                picture_.kind = info->ch == 1   ? PictureDraft::Kind::Png
                                : info->ch == 2 ? PictureDraft::Kind::Jpeg
                                                : PictureDraft::Kind::Other;
            break;
        case Word::PictureGoalWidth: picture_.goalWidth = param; break;
        case Word::PictureGoalHeight: picture_.goalHeight = param; break;
        case Word::PictureScaleX: picture_.scaleX = param; break;
        case Word::PictureScaleY: picture_.scaleY = param; break;
        case Word::Binary:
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

    enum class Opened { NotADestination, Yes, No };

    // The words that open or change a destination read here: No when the word starts
    // nothing in the current destination.
    Opened destinationWord(Word word)
    {
        switch (word) {
        case Word::Header:
        case Word::Footnote:
        case Word::Shape:
        case Word::ShapeInstructions:
        case Word::ShapeProperty:
        case Word::ShapeText:
        case Word::ShapeResult:
        case Word::PropertyName:
        case Word::PropertyValue:
        case Word::ShapePicture:
        case Word::Picture:
        case Word::Object:
        case Word::ObjectResult:
            return changeDestination(word) ? Opened::Yes : Opened::No;
        default:
            return Opened::NotADestination;
        }
    }

    bool changeDestination(Word word)
    {
        const Destination here = state_.destination;
        switch (word) {
        case Word::Header:
            // A section's headers and footers stand before its text; one anywhere but in
            // the body (in a note, a box, another header) means nothing and is skipped.
            if (here == Destination::Text && state_.target == 0 && canOpen())
                openTarget(Target::Kind::Header);
            else
                state_.destination = Destination::Skip;
            return true;
        case Word::Footnote:
            if (here != Destination::Text)
                return false;
            if (!canOpen()) {
                state_.destination = Destination::Skip;
            } else {
                // The automatic mark just before the note is the note's: its number is
                // taken now, from the endnotes' numbers when the note says it is one
                // (\ftnalt, its first word). A note nested too deep is read as text of the
                // one it is in.
                QString mark;
                if (markPending_) {
                    markPending_ = false;
                    mark = (nextIsWord("ftnalt") ? endnotes_ : footnotes_).next();
                    writeMark(mark, pendingMarkChars_);
                }
                if (canOpenTarget())
                    openTarget(Target::Kind::Note, mark);
            }
            return true;
        case Word::Shape:
            if (here != Destination::Text && here != Destination::Shape)
                return false;
            if (!canOpen()) {
                state_.destination = Destination::Skip;
            } else {
                if (canOpenTarget())
                    openTarget(Target::Kind::Box);
                state_.destination = Destination::Shape;
            }
            return true;
        case Word::ShapeInstructions:
        case Word::ShapeProperty:
            return here == Destination::Shape;
        case Word::ShapeText:
            if (here != Destination::Shape)
                return false;
            state_.destination = Destination::Text;
            return true;
        case Word::ShapeResult:
            // What a shape looks like to readers that know no shapes: its text box again.
            if (here != Destination::Shape)
                return false;
            state_.destination = Destination::Skip;
            return true;
        case Word::PropertyName:
            if (here != Destination::Shape)
                return false;
            propertyName_.clear();
            state_.destination = Destination::PropertyName;
            return true;
        case Word::PropertyValue:
            if (here != Destination::Shape)
                return false;
            // A picture shape's picture, and the text of a text effect; nothing else.
            if (propertyName_ == "pib")
                state_.destination = Destination::Shape;
            else if (propertyName_ == "gtextUNICODE")
                state_.destination = Destination::Text;
            else
                state_.destination = Destination::Skip;
            return true;
        case Word::ShapePicture:
            if (here != Destination::Text)
                return false;
            if (content_ != Content::Whole)
                state_.destination = Destination::Skip;
            return true;
        case Word::Picture:
            if (here != Destination::Text && here != Destination::Shape)
                return false;
            if (!canOpen()) {
                state_.destination = Destination::Skip;
            } else {
                picture_ = {};
                state_.destination = Destination::Picture;
            }
            return true;
        case Word::Object:
            if (here != Destination::Text)
                return false;
            state_.destination = canOpen() ? Destination::Object : Destination::Skip;
            return true;
        case Word::ObjectResult:
            if (here != Destination::Object)
                return false;
            state_.destination = Destination::Text;
            return true;
        default:
            return false;
        }
    }

    // \chftn: at the beginning of a note, the note's own automatic number. Anywhere else it
    // is the mark of a note that follows it: written, and its number taken, when the note
    // begins; a mark that no note follows (text or a paragraph comes first) shows nothing.
    void footnoteMark()
    {
        if (content_ != Content::Whole || state_.destination != Destination::Text)
            return;
        Target& here = target();
        if (here.kind == Target::Kind::Note && !here.markShown && !here.begun) {
            here.markShown = !here.mark.isEmpty();
            if (here.markShown)
                writeMark(here.mark, state_.chars);
            return;
        }
        markPending_ = true;
        pendingMarkChars_ = state_.chars;
    }

    // Whether the next token is the control word given, which is left to be read.
    bool nextIsWord(std::string_view word) const
    {
        Tokenizer ahead = tokens_;
        const Token t = ahead.next();
        return t.kind == Token::ControlWord && t.word == word;
    }

    void writeMark(const QString& mark, const CharState& chars)
    {
        const CharState saved = state_.chars;
        state_.chars = chars;
        state_.chars.script = Script::Super;
        for (QChar c : mark)
            textChar(c.unicode());
        state_.chars = saved;
    }

    // Text written into the current target: a mark written before it is no note's.
    void wroteText(bool blank)
    {
        if (blank)
            return;
        markPending_ = false;
        target().begun = true;
    }

    void pictureByte(unsigned char byte)
    {
        if (!picture_.shown() || picture_.tooBig)
            return;
        if (picture_.data.size() >= kMaxPictureBytes) {
            picture_.tooBig = true;
            picture_.data.clear();
            return;
        }
        picture_.data += static_cast<char>(byte);
    }

    void pictureHexDigit(char c)
    {
        const int value = hexValue(c);
        if (value < 0)
            return;
        if (picture_.highNibble < 0) {
            picture_.highNibble = value;
            return;
        }
        pictureByte(static_cast<unsigned char>(picture_.highNibble * 16 + value));
        picture_.highNibble = -1;
    }

    // A picture that is not shown (another kind, damaged, beyond the bounds) leaves a sign
    // in its place, so the operator knows something is there.
    void finishPicture(int into)
    {
        PictureDraft picture = std::move(picture_);
        picture_ = {};
        DocumentSink& sink = targets_[static_cast<size_t>(into)]->sink;
        QSizeF shown;
        QImage image;
        if (picture.shown() && !picture.tooBig && !picture.data.isEmpty())
            image = decodePicture(picture, shown);
        if (image.isNull()) {
            sink.sign(QString::fromUtf8(kPictureSign));
            return;
        }
        const QUrl name = newPictureName();
        document_->addResource(QTextDocument::ImageResource, name, image);
        QTextImageFormat format;
        format.setName(name.toString());
        format.setWidth(shown.width());
        format.setHeight(shown.height());
        sink.image(format);
    }

    void controlSymbol(char symbol)
    {
        if (state_.destination == Destination::Skip)
            return;
        switch (symbol) {
        case '\\':
        case '{':
        case '}':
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
            paragraph();
            break;
        default:  // \- (optional hyphen) and the rest show nothing
            break;
        }
    }

    void paragraph()
    {
        if (state_.destination == Destination::Text && !state_.chars.hidden) {
            markPending_ = false;
            prepareRun();
            sink().paragraph();
        }
    }

    void textByte(char byte)
    {
        switch (state_.destination) {
        case Destination::Text:
            if (!state_.chars.hidden) {
                sink().appendByte(byte, prepareRun());
                wroteText(byte == ' ' || byte == '\t');
            }
            break;
        case Destination::FontTable:
            if (byte == ';')
                commitFont();
            else if (fontDraft_.open)
                fontDraft_.nameBytes.add(byte, fontDraft_.effectiveCodePage(ansiCodePage_),
                                         fontDraft_.name);
            break;
        case Destination::ColorTable:
            if (byte == ';')
                commitColor();
            break;
        case Destination::PropertyName:
            if (propertyName_.size() < 64 && byte != ' ')
                propertyName_ += byte;
            break;
        case Destination::Picture:
            pictureHexDigit(byte);
            break;
        case Destination::Skip:
        case Destination::Shape:
        case Destination::Object:
            break;
        }
    }

    void textChar(char16_t c)
    {
        switch (state_.destination) {
        case Destination::Text:
            if (!state_.chars.hidden) {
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

    // \uN: N is a signed 16-bit number. Symbol fonts put their characters at
    // U+F020..U+F0FF, which are mapped like the font's bytes.
    void unicodeChar(int n)
    {
        if (n < 0)
            n += 65536;
        if (n < 0 || n > 0xFFFF)
            return;
        char16_t c = static_cast<char16_t>(n);
        if (state_.destination == Destination::Text && prepareRun() == kSymbolCodePage
            && (c & 0xFF00) == 0xF000) {
            c = bw::SymbolToUnicode(static_cast<unsigned char>(c & 0xFF));
            if (c == 0)
                return;
        }
        textChar(c);
    }

    // Brings the sink's format in line with the character state; returns the code page
    // of the current font.
    int prepareRun()
    {
        if (runValid_ && runChars_ == state_.chars)
            return runCodePage_;
        runChars_ = state_.chars;
        runValid_ = true;
        const auto font = fonts_.find(runChars_.font);
        const bool known = font != fonts_.end();
        runCodePage_ = known ? font->second.codePage : ansiCodePage_;

        QTextCharFormat format;
        // Symbol text has been mapped to Unicode and shows in the surrounding font.
        if (known && runCodePage_ != kSymbolCodePage && !font->second.name.isEmpty())
            format.setFontFamilies({font->second.name});
        format.setFontPointSize(runChars_.halfPoints / 2.0);
        format.setFontWeight(runChars_.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(runChars_.italic);
        format.setFontUnderline(runChars_.underline);
        if (runChars_.script == Script::Super)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (runChars_.script == Script::Sub)
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (runChars_.color > 0 && runChars_.color < static_cast<int>(colors_.size())
            && colors_[runChars_.color].isValid())
            format.setForeground(colors_[runChars_.color]);
        sink().setFormat(format);
        return runCodePage_;
    }

    void setAnsiCodePage(int codePage)
    {
        ansiCodePage_ = codePage;
        runValid_ = false;
    }

    void commitFont()
    {
        if (!fontDraft_.open)
            return;
        fontDraft_.nameBytes.flushTo(fontDraft_.name);
        fonts_[fontDraft_.number] = {fontDraft_.name.trimmed(),
                                     fontDraft_.effectiveCodePage(ansiCodePage_)};
        fontDraft_ = {};
        runValid_ = false;
    }

    void setColorComponent(int& component, int value)
    {
        component = std::clamp(value, 0, 255);
        colorDraft_.given = true;
    }

    void commitColor()
    {
        colors_.push_back(colorDraft_.given
                              ? QColor(colorDraft_.red, colorDraft_.green, colorDraft_.blue)
                              : QColor());
        colorDraft_ = {};
        runValid_ = false;
    }

    Tokenizer tokens_;
    QTextDocument* document_;  // holds the pictures of every target
    const Content content_;
    std::vector<std::unique_ptr<Target>> targets_;  // the body, then what is open in it

    GroupState state_;
    std::vector<GroupState> stack_;
    std::vector<DeepRun> deep_;  // the groups beyond kMaxDepth
    CharState charsAtLimit_;     // the formatting they end with
    int skipCount_ = 0;  // stand-in tokens still to skip after \u
    bool ignorablePending_ = false;  // \* was the last token

    int ansiCodePage_ = 1252;
    int defaultFont_ = -1;
    std::map<int, Font> fonts_;
    FontDraft fontDraft_;
    std::vector<QColor> colors_;
    ColorDraft colorDraft_;

    std::set<QString> sectionHeaders_;  // texts of the headers and footers shown in this section
    NoteNumbering footnotes_;
    NoteNumbering endnotes_;
    bool markPending_ = false;    // an automatic mark was just read: a note may follow it
    CharState pendingMarkChars_;  // and the formatting it was read in
    PictureDraft picture_;
    QByteArray propertyName_;  // of the shape property being read

    bool runValid_ = false;
    CharState runChars_;
    int runCodePage_ = 0;
};

// Offset of "{\rtf" after leading blanks and line breaks, or -1.
qsizetype rtfStart(const QByteArray& data)
{
    qsizetype i = 0;
    while (i < data.size() && std::string_view(" \t\r\n").find(data[i]) != std::string_view::npos)
        ++i;
    return QByteArrayView(data).sliced(i).startsWith("{\\rtf") ? i : -1;
}

}  // namespace


bool looksLikeRtf(const QByteArray& data)
{
    return rtfStart(data) >= 0;
}

bool readRtf(const QByteArray& rtf, QTextDocument* doc, Content content)
{
    const qsizetype start = rtfStart(rtf);
    if (start < 0)
        return false;
    // Loading is not an edit to undo; recording it would also slow big documents down.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    Parser(rtf, start, cursor, content).run();
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    return true;
}

bool readRtf(const QByteArray& rtf, QTextCursor& cursor, Content content)
{
    const qsizetype start = rtfStart(rtf);
    if (start < 0)
        return false;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    Parser(rtf, start, cursor, content).run();
    cursor.endEditBlock();
    return true;
}

}  // namespace bw::rtf
