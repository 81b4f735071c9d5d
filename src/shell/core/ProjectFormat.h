// Byte format of the project file (".kiv"): the magic, then records framed by control bytes,
//   0x10 tag (0x13 field)* 0x11 content 0x12
// with numbers in decimal ASCII and texts in windows-1251. This unit knows the bytes only;
// the main window walks its trees and calls it to write records, and consumes the parsed
// records to rebuild them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace bw::project {

inline constexpr char kRecordStart = 0x10;
inline constexpr char kContentStart = 0x11;
inline constexpr char kRecordEnd = 0x12;
inline constexpr char kFieldEnd = 0x13;

inline constexpr char kTagTitle = 'j';    // title section: language, page count
inline constexpr char kTagArticle = 'a';  // article section: language
inline constexpr char kTagNode = 'n';     // node: level, image, PlaceIndex, FlagInfo, text; content
inline constexpr char kTagSource = 'd';   // source document: path

inline constexpr qsizetype kMagicSize = 6;
inline constexpr int kMaxLevel = 4;   // the reader keeps the last node of levels 0..4
inline constexpr int kMaxFields = 8;  // a header is split into at most eight fields

// "{kiv1}" for the project kind "журнал", "{kiv2}" for any other kind.
QByteArray magicFor(const QString& projectKind);
// "журнал" for "{kiv1}", "книга" for "{kiv2}", empty for anything else.
QString kindFromMagic(const QByteArray& magic);

// --- Cleaning and repairs before a content is written -----------------------------------

// The text with each of the bytes 0x00, 0x10, 0x11, 0x12, 0x13 turned into a blank.
QByteArray cleanNodeText(const QByteArray& text);
// The same over characters U+0000 and U+0010..U+0013.
QString cleanNodeText(const QString& text);
// The same replacement in place over a whole stream.
void cleanStream(QByteArray& stream);
// Declares font 0 of the RTF font table with the Cyrillic character set 204 when it is
// declared with character set 0. Returns whether the content changed.
bool fixRtfCharset(QByteArray& content);
// Drops a single character standing between a font switch and the closing "\par }" at the
// end of a value (a rich-edit artefact), rewriting the end as "\f1\fs18 " CR LF "\par }" CR LF.
// Looks at the last 30 bytes of a content longer than 30 bytes only. Returns whether the
// content changed.
bool fixRtfTail(QByteArray& content);
// Whether the tail repair applies to a value under this parent: not to "Страницы" and not to
// fields whose caption begins with "Номер"; never to a root node.
bool tailFixApplies(bool hasParent, const QString& parentText);
// Everything done to a node's content before it is written, in place: the control bytes
// become blanks, then, for a non-empty content, the charset repair (when asked for) and the
// tail repair (when asked for).
void prepareContent(QByteArray& content, bool charsetFix, bool tailFix);

// --- Framing --------------------------------------------------------------------------

// Offset just after the first occurrence of byte at or after start (0-based), or 0 when
// there is none (also for a start outside the stream).
qsizetype findByte(const QByteArray& stream, qsizetype start, char byte);
// Every run of bytes ending in 0x13 is one field (without its 0x13); bytes after the last
// 0x13 are not a field. At most kMaxFields fields; the rest of the header is ignored.
QList<QByteArray> splitFields(const QByteArray& header);
// A decimal integer with an optional sign that fits 32 bits, or def.
int toIntDef(const QByteArray& text, int def);

// --- Writing --------------------------------------------------------------------------

struct NodeRecord
{
    int level = 0;  // 0 for a root node
    int image = 0;
    int placeIndex = 0;
    int flagInfo = 0;
    QString text;        // the node's displayed text
    QByteArray content;  // the payload's RTF
};

// 0x10 "j" 0x13 language 0x13 pageCount 0x11 0x12 (the language, like every text the writer
// writes, cleaned of control bytes, so that a language read from a damaged file cannot break
// the frames of the next save)
void writeTitleSection(QByteArray& out, const QString& language, int pageCount);
// 0x10 "a" 0x13 language 0x11 0x12
void writeArticleSection(QByteArray& out, const QString& language);
// 0x10 "n" 0x13 level 0x13 image 0x13 PlaceIndex 0x13 FlagInfo 0x13 text 0x11 content 0x12,
// the text and the content cleaned of control bytes (the repairs are the caller's, through
// prepareContent on the payload itself).
void writeNodeRecord(QByteArray& out, const NodeRecord& node);
// 0x10 "d" 0x13 path 0x11 0x12, the path cleaned of control bytes
void writeSourceRecord(QByteArray& out, const QString& path);

// --- Reading --------------------------------------------------------------------------

// Whether a node text read from a file is what the writer made of `label` and not `label`
// itself: the same text with each character that windows-1251 has no byte for turned into
// "?" (and control bytes into blanks). Such a text lost characters on the way through
// the file, and `label` is the text it stands for.
bool isCodePageImage(const QString& stored, const QString& label);

// One framed record as the scan finds it.
struct RawRecord
{
    qsizetype offset = 0;  // of its 0x10
    QByteArray header;     // the bytes between 0x10 and 0x11, tag first
    QByteArray content;    // the bytes between 0x11 and the first 0x12 after it
};

// The next record at or after scan; scan moves past it. A 0x10 without a later 0x11, or a
// 0x11 without a later 0x12, is passed over. nullopt when no record is left.
std::optional<RawRecord> nextRecord(const QByteArray& data, qsizetype& scan);

enum class RecordKind
{
    TitleSection,
    ArticleSection,
    Node,
    SourceDocument,
};

struct ParsedRecord
{
    RecordKind kind = RecordKind::Node;
    qsizetype offset = 0;
    QString language;  // sections: the language code
    int pageCount = 0; // title section: 0 when it is no number
    NodeRecord node;   // node records: checked, level 0..kMaxLevel, no negative number
    QString path;      // source document
};

struct RecordParse
{
    enum class Status
    {
        Ok,       // record holds it
        Invalid,  // a node record that builds nothing; detail says why
        Stop,     // a header without a known tag: reading ends here
    };
    Status status = Status::Stop;
    ParsedRecord record;
    QString detail;  // "(Open_NODE: cnt<5)", "(Open_NODE: Level<0)", ...
};

// Interprets one raw record.
RecordParse parseRecord(const RawRecord& raw);

struct Diagnostic
{
    qsizetype offset = 0;     // of the refused record
    qsizetype recordIndex = 0;  // number of records accepted before it
    QString detail;
};

struct ParsedProject
{
    bool readable = false;  // false when the file is shorter than its magic
    QString error;          // why it is not readable
    QString kind;           // "журнал", "книга" or empty for an unknown magic
    QList<ParsedRecord> records;      // in file order, source documents included
    QList<Diagnostic> diagnostics;    // refused node records, in file order
    qsizetype stoppedAt = -1;         // offset of the record that ended reading, -1 at the end

    // Signs of a damaged or foreign file; a file as the writer writes it has none.
    bool startsWithTitle = false;     // the first record is the title section
    int declaredPages = -1;           // page count of the first title section, -1 without one
    int articleSections = 0;          // article sections read
    qsizetype skippedBytes = 0;       // bytes after the magic that belong to no record
    qsizetype brokenFrames = 0;       // records holding framing or zero bytes the writer never writes
};

// Reads a whole project file. Never fails on content: unknown bytes between records are
// skipped, bad node records reported, an unknown or missing tag ends the reading.
ParsedProject parseProject(const QByteArray& file);

// What a reading lost or found amiss, one line per kind of damage (refused records summed up
// by their reason); empty when the file read cleanly to its end.
QStringList damageSummary(const ParsedProject& project);

// The text of the format-error message for a refused record.
QString formatErrorText(const QString& fileName, const QString& detail);

}  // namespace bw::project
