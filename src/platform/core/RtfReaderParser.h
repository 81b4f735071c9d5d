// The RTF reader's parser: keeps the group state on a stack, fills the font and colour
// tables, routes text by destination into the body or a note, text box or header, and
// reads pictures. Its groups, formatting and text are in RtfReaderParser.cpp, the
// destinations it opens (notes, shapes, pictures, objects) in RtfReaderDestinations.cpp.
#pragma once

#include "platform/core/RtfReader.h"
#include "platform/core/RtfReaderPictures.h"
#include "platform/core/RtfReaderTargets.h"
#include "platform/core/RtfReaderTokens.h"
#include "platform/core/RtfReaderWords.h"

#include <QColor>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace bw::rtf::reader {

// What the text of a group is.
enum class Destination {
    Text,
    FontTable,
    ColorTable,
    Skip,
    Shape,         // a shape or drawing object: only its text box and picture are read
    PropertyName,  // the name of a shape property
    Picture,       // the data of a picture
    Object,        // an embedded object: only its result is read
    TableProperties,  // of a row of a table in a table: only the row's end is read
    UnicodePair,   // \upr: text in two forms, of which only the Unicode one (\ud) is read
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
    bool listMarker = false;  // the text of a list's bullet or number (\listtext, \pntext)

    bool operator==(const CharState&) const = default;
};

// The extent of a shape, in twips; only that of a shape of its own counts, not of one in a
// group of shapes (whose extent is in the group's coordinates).
struct ShapeFrame
{
    int sides[4] = {0, 0, 0, 0};  // left, top, right, bottom
    bool counts = false;

    int width() const { return counts ? extent(sides[Left], sides[Right]) : 0; }
    int height() const { return counts ? extent(sides[Top], sides[Bottom]) : 0; }

private:
    static int extent(int from, int to) { return int(std::clamp<qint64>(qint64(to) - from, 0, INT_MAX)); }
};

struct GroupState
{
    CharState chars;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;  // \uc: bytes that stand in for a \u character
    int target = 0;       // where the text goes: the body, or a note or text box being read
    ShapeFrame shape;     // of the shape being read
    bool listText = false;  // in the text of a list's marker (read, or skipped in a paste)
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
        if (codePage > 0 && codePage < kSymbolCodePages)
            return codePage;
        return charset >= 0 ? charsetToCodePage(charset, ansiCodePage) : ansiCodePage;
    }

    // The name of a symbol font is in letters, of the document's code page.
    int nameCodePage(int ansiCodePage) const
    {
        const int text = effectiveCodePage(ansiCodePage);
        return isSymbolCodePage(text) ? ansiCodePage : text;
    }
};

struct ColorDraft
{
    int red = 0;
    int green = 0;
    int blue = 0;
    bool given = false;  // an entry without components is the automatic colour
};

// Reads a document, or a paste, into the cursor's document.
class Parser
{
public:
    Parser(const QByteArray& rtf, qsizetype start, QTextCursor& cursor, Content content)
        : tokens_(rtf, start), document_(cursor.document()), content_(content)
    {
        targets_.push_back(std::make_unique<Target>(cursor));
    }

    // Reads to the end of the document's group, or of the bytes.
    void run();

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

    // Groups.
    void pushGroup();
    bool popGroup();  // false when the group that ended was the document's own
    void finish();

    // Whether notes, boxes, headers and pictures are read: a paste takes the body text alone.
    bool canOpen() const { return content_ == Content::Whole; }
    bool canOpenTarget() const { return canOpen() && targets_.size() < kMaxTargets; }

    // Control words and text.
    void controlWord(const Token& t, bool ignorable);
    void controlSymbol(char symbol);
    void paragraph();
    void textByte(char byte);
    void textChar(char16_t c);
    void textCode(char32_t c);
    bool markerBlank(char16_t c);
    void unicodeChar(int n);
    int prepareRun();
    void setAnsiCodePage(int codePage);
    void commitFont();
    void setColorComponent(int& component, int value);
    void commitColor();

    // Destinations: notes, boxes and headers, shapes, pictures and objects.
    enum class Opened { NotADestination, Yes, No };
    Opened destinationWord(Word word);
    bool changeDestination(Word word);
    void openTarget(Target::Kind kind, const QString& mark = {});
    void finishTarget();
    void footnoteMark();
    bool nextIsWord(std::string_view word) const;
    void writeMark(const QString& mark, const CharState& chars);
    void wroteText(bool blank);
    void pictureByte(unsigned char byte);
    void pictureHexDigit(char c);
    void finishPicture(int into);
    double textWidth() const;  // of the page, in pixels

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
    bool markerEnded_ = false;    // a list's marker just ended: a blank after it is the marker's
    CharState pendingMarkChars_;  // and the formatting it was read in
    PictureDraft picture_;
    // The page (A4 unless the document says otherwise) and its margins (RTF's own
    // default), in twips; what the pictures decoded so far take.
    int pageWidth_ = 11906;
    int marginLeft_ = 1800;
    int marginRight_ = 1800;
    qint64 picturesBytes_ = 0;
    QByteArray propertyName_;  // of the shape property being read

    bool runValid_ = false;
    CharState runChars_;
    int runCodePage_ = 0;
};

}  // namespace bw::rtf::reader
