/*
 * Writes and reads the project file's framed records. The writers append one record per section,
 * node or source document, and clean every text of the framing bytes first. Before a node is
 * written, prepareContent blanks those bytes and can repair the RTF's font charset and its ending.
 * The reader scans the bytes with nextRecord, interprets each frame with parseRecord, and gathers
 * the records and signs of damage in parseProject; damageSummary turns those signs into message
 * lines.
 */
#include "shell/core/ProjectFormat.h"

#include "platform/core/CodePages.h"
#include "platform/core/RegExpr.h"

#include <algorithm>
#include <limits>

namespace bw::project {

namespace {

// Only the last 30 bytes of a value are searched for the broken ending, so fixRtfTail needs a
// content longer than this.
constexpr qsizetype kTailSize = 30;

// The reserved bytes are 0x00 and the four framing bytes 0x10..0x13, which are contiguous, hence
// the range test.
bool isControlByte(char c)
{
    return c == 0x00 || (c >= kRecordStart && c <= kFieldEnd);
}

// Each field is preceded by 0x13, so a header reads tag, 0x13, field, 0x13, field; the reader
// drops the 0x13 after the tag and appends one to close the last field.
void appendField(QByteArray& out, const QByteArray& field)
{
    out.append(kFieldEnd);
    out.append(field);
}

void appendNumber(QByteArray& out, int value)
{
    appendField(out, QByteArray::number(value));
}

RecordParse invalid(const char* detail)
{
    RecordParse result;
    result.status = RecordParse::Status::Invalid;
    result.detail = QString::fromLatin1(detail);
    return result;
}

// Field 4 is the node text, and any fields after it are ignored. Each number must parse as a
// non-negative int; a non-number becomes -1 and is refused. The first failed check names the
// reason.
RecordParse parseNode(const QList<QByteArray>& fields, const RawRecord& raw)
{
    if (fields.size() < 5)
        return invalid("(Open_NODE: cnt<5)");
    NodeRecord node;
    node.level = toIntDef(fields[0], -1);
    node.image = toIntDef(fields[1], -1);
    node.placeIndex = toIntDef(fields[2], -1);
    node.flagInfo = toIntDef(fields[3], -1);
    if (node.level < 0)
        return invalid("(Open_NODE: Level<0)");
    if (node.image < 0)
        return invalid("(Open_NODE: Image<0)");
    if (node.placeIndex < 0)
        return invalid("(Open_NODE: PlaceIndex<0)");
    if (node.flagInfo < 0)
        return invalid("(Open_NODE: FlagInfo<0)");
    if (node.level > kMaxLevel)
        return invalid("(Open_NODE: Level>4)");
    node.text = cp::fromCp1251(fields[4]);
    node.content = raw.content;
    RecordParse result;
    result.status = RecordParse::Status::Ok;
    result.record.kind = RecordKind::Node;
    result.record.node = std::move(node);
    return result;
}

}  // namespace

// Any kind other than exactly "журнал", an empty one included, gets "{kiv2}".
QByteArray magicFor(const QString& projectKind)
{
    return projectKind == QStringLiteral("журнал") ? QByteArrayLiteral("{kiv1}") : QByteArrayLiteral("{kiv2}");
}

QString kindFromMagic(const QByteArray& magic)
{
    if (magic == "{kiv1}")
        return QStringLiteral("журнал");
    if (magic == "{kiv2}")
        return QStringLiteral("книга");
    return QString();
}

QByteArray cleanNodeText(const QByteArray& text)
{
    QByteArray out = text;
    cleanStream(out);
    return out;
}

// Only characters below U+0080 can be control bytes, so just those are mapped to char and tested:
// U+0011 becomes a blank, while Cyrillic letters pass unchanged.
QString cleanNodeText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x80 && isControlByte(char(c.unicode())))
            c = QLatin1Char(' ');
    }
    return out;
}

void cleanStream(QByteArray& stream)
{
    for (qsizetype i = 0; i < stream.size(); ++i) {
        if (isControlByte(stream.at(i)))
            stream[i] = ' ';
    }
}

// Returns false for an empty content, when the head holds no "fcharset0", or when that declaration
// is not font 0's.
bool fixRtfCharset(QByteArray& content)
{
    // The head ends with the first group inside the document group (the font table).
    qsizetype n = 0;
    int depth = 0;
    // Tracks brace depth; a closing brace that brings depth back to 1 ends the first group nested
    // in the document group. Example: "{\rtf1{\fonttbl{\f0\fnil\fcharset0 Arial;}}..." reaches
    // depths 1, 2, 3, 2, then 1 at the font table's close, and n stops just after it. Without such
    // a brace the whole content is the head.
    while (n < content.size()) {
        const char c = content.at(n++);
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 1)
                break;
        }
    }
    if (n == 0)
        return false;
    const qsizetype p = QByteArrayView(content).first(n).indexOf("fcharset0");
    if (p < 0)
        return false;
    // The font entry runs from the last '{' before the match, or from the start of the content
    // when there is none. In the example the entry is "\f0\fnil\", which holds "\f0\", so the '0'
    // at p+8, the last byte of "fcharset0", becomes "204".
    const qsizetype brace = p > 0 ? content.lastIndexOf('{', p - 1) : -1;
    const QByteArrayView entry = QByteArrayView(content).sliced(brace + 1, p - brace - 1);
    if (!entry.contains("\\f0\\"))
        return false;
    content.replace(p + 8, 1, "204");
    return true;
}

bool fixRtfTail(QByteArray& content)
{
    if (content.size() <= kTailSize)
        return false;
    // Matches a font switch, an optional size, one character (a blank and any byte, or a \'xx
    // escape), up to two whitespace bytes, then "\par }". The match need not reach the end of the
    // tail: everything from its start on is replaced, including any bytes after "\par }".
    static const RegExpr pattern(QByteArrayLiteral(R"(\\f\d(\\fs\d\d)?( .|\\'\w(\w|\d))(\s)?(\s)?\\par \})"));
    const QByteArray tail = content.right(kTailSize);
    const RegMatch m = pattern.match(tail);
    if (!m)
        return false;
    // The content loses its last 30 bytes, then gets back the tail bytes before the match and then
    // the fixed ending.
    content.truncate(content.size() - kTailSize);
    content.append(tail.left(m.offset()));
    content.append("\\f1\\fs18 \r\n\\par }\r\n");
    return true;
}

bool tailFixApplies(bool hasParent, const QString& parentText)
{
    return hasParent && parentText != QStringLiteral("Страницы") && !parentText.startsWith(QStringLiteral("Номер"));
}

void prepareContent(QByteArray& content, bool charsetFix, bool tailFix)
{
    // Cleaning comes first, so the repairs search a stream without framing bytes. An empty content
    // has nothing to repair.
    cleanStream(content);
    if (content.isEmpty())
        return;
    if (charsetFix)
        fixRtfCharset(content);
    if (tailFix)
        fixRtfTail(content);
}

// Example: in "a\x10b" searched from 0, the 0x10 is at 1 and the result is 2, the offset where the
// record's header begins. No hit can return 0, so 0 means none.
qsizetype findByte(const QByteArray& stream, qsizetype start, char byte)
{
    if (start < 0 || start >= stream.size())
        return 0;
    const qsizetype at = stream.indexOf(byte, start);
    return at < 0 ? 0 : at + 1;
}

QList<QByteArray> splitFields(const QByteArray& header)
{
    QList<QByteArray> fields;
    qsizetype start = 0;
    // For "1\x132\x13x" the fields are "1" and "2"; "x" has no closing 0x13 and is dropped. A
    // header with more than kMaxFields fields keeps only the first eight.
    while (fields.size() < kMaxFields) {
        const qsizetype end = header.indexOf(kFieldEnd, start);
        if (end < 0)
            break;
        fields.append(header.mid(start, end - start));
        start = end + 1;
    }
    return fields;
}

// An empty text, a lone sign, or any byte other than a digit gives def.
int toIntDef(const QByteArray& text, int def)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    if (i == text.size())
        return def;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return def;
        value = value * 10 + (c - '0');
        // The 64-bit sum stops once the magnitude passes INT_MAX + 1. That value itself is allowed
        // so that "-2147483648" parses; "2147483648" passes this test but is refused by the range
        // check after the sign.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return def;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return def;
    return int(value);
}

// The page count includes the title page; damageSummary expects it to equal the article sections
// plus one.
void writeTitleSection(QByteArray& out, const QString& language, int pageCount)
{
    out.append(kRecordStart);
    out.append(kTagTitle);
    appendField(out, cleanNodeText(cp::toCp1251Bytes(language)));
    appendNumber(out, pageCount);
    out.append(kContentStart);
    out.append(kRecordEnd);
}

void writeArticleSection(QByteArray& out, const QString& language)
{
    out.append(kRecordStart);
    out.append(kTagArticle);
    appendField(out, cleanNodeText(cp::toCp1251Bytes(language)));
    out.append(kContentStart);
    out.append(kRecordEnd);
}

void writeNodeRecord(QByteArray& out, const NodeRecord& node)
{
    out.append(kRecordStart);
    out.append(kTagNode);
    appendNumber(out, node.level);
    appendNumber(out, node.image);
    appendNumber(out, node.placeIndex);
    appendNumber(out, node.flagInfo);
    appendField(out, cleanNodeText(cp::toCp1251Bytes(node.text)));
    out.append(kContentStart);
    out.append(cleanNodeText(node.content));
    out.append(kRecordEnd);
}

void writeSourceRecord(QByteArray& out, const QString& path)
{
    out.append(kRecordStart);
    out.append(kTagSource);
    appendField(out, cleanNodeText(cp::toCp1251Bytes(path)));
    out.append(kContentStart);
    out.append(kRecordEnd);
}

// The label is put through what writing and reading do to a text: cleaning, then windows-1251 both
// ways. A label that comes through unchanged can never match, because stored would then have to
// equal it.
bool isCodePageImage(const QString& stored, const QString& label)
{
    return stored != label && cp::fromCp1251(cleanNodeText(cp::toCp1251Bytes(label))) == stored;
}

std::optional<RawRecord> nextRecord(const QByteArray& data, qsizetype& scan)
{
    // A frame without its 0x11 restarts the search just past its 0x10, and one without its 0x12
    // restarts just past its 0x11, so the scan goes on at the next 0x10 after them.
    for (;;) {
        const qsizetype afterStart = findByte(data, scan, kRecordStart);
        if (afterStart == 0)
            return std::nullopt;
        const qsizetype afterHeader = findByte(data, afterStart, kContentStart);
        if (afterHeader == 0) {
            scan = afterStart;
            continue;
        }
        const qsizetype afterContent = findByte(data, afterHeader, kRecordEnd);
        if (afterContent == 0) {
            scan = afterHeader;
            continue;
        }
        RawRecord raw;
        // afterStart is one past the 0x10, so the offset is that of the 0x10 itself; header and
        // content exclude the framing bytes.
        raw.offset = afterStart - 1;
        raw.header = data.mid(afterStart, afterHeader - 1 - afterStart);
        raw.content = data.mid(afterHeader, afterContent - 1 - afterHeader);
        scan = afterContent;
        return raw;
    }
}

RecordParse parseRecord(const RawRecord& raw)
{
    RecordParse result;
    // The default status is Stop, which parseProject treats as the end of reading; each known tag
    // sets its own status.
    if (raw.header.isEmpty())
        return result;  // no tag at all: like an unknown one
    const char tag = raw.header.at(0);
    // The tag and the 0x13 after it go; one 0x13 closes the last field.
    const QList<QByteArray> fields = splitFields(raw.header.mid(2) + kFieldEnd);
    switch (tag) {
    case kTagTitle:
        result.status = RecordParse::Status::Ok;
        result.record.kind = RecordKind::TitleSection;
        result.record.language = cp::fromCp1251(fields.value(0));
        result.record.pageCount = toIntDef(fields.value(1), 0);
        break;
    case kTagArticle:
        result.status = RecordParse::Status::Ok;
        result.record.kind = RecordKind::ArticleSection;
        result.record.language = cp::fromCp1251(fields.value(0));
        break;
    case kTagNode:
        result = parseNode(fields, raw);
        break;
    case kTagSource:
        result.status = RecordParse::Status::Ok;
        result.record.kind = RecordKind::SourceDocument;
        result.record.path = cp::fromCp1251(fields.value(0));
        break;
    default:
        break;
    }
    // The offset is set for every status, so a Stop still reports where it happened.
    result.record.offset = raw.offset;
    return result;
}

namespace {

// A sound record holds no framing byte inside its header or content, and no byte the writer
// blanks (a flipped or lost frame byte runs two records into one).
bool brokenFrame(const RawRecord& raw)
{
    // Each table ends in a zero that the count leaves out. A header may hold 0x13 between its
    // fields, and neither part can hold the byte that closes it, because the scan ends it there.
    static const char headerBytes[] = {0x00, kRecordStart, kRecordEnd, 0};
    static const char contentBytes[] = {0x00, kRecordStart, kContentStart, kFieldEnd, 0};
    auto holds = [](const QByteArray& bytes, const char* set, qsizetype count) {
        for (const char c : bytes)
            for (qsizetype i = 0; i < count; ++i)
                if (c == set[i])
                    return true;
        return false;
    };
    return holds(raw.header, headerBytes, 3) || holds(raw.content, contentBytes, 4);
}

}  // namespace

ParsedProject parseProject(const QByteArray& file)
{
    ParsedProject project;
    if (file.size() < kMagicSize) {
        project.error = QStringLiteral("Ошибка чтения потока");
        return project;
    }
    project.readable = true;
    project.kind = kindFromMagic(file.left(kMagicSize));
    qsizetype scan = 0;
    qsizetype covered = kMagicSize;  // end of the last byte that belongs to the magic or a record
    // A record that starts beyond covered leaves a gap of unframed bytes: covered 6 and a record
    // at 10 add 4 skipped bytes. covered then moves to the record's end and never backwards.
    while (const std::optional<RawRecord> raw = nextRecord(file, scan)) {
        if (raw->offset > covered)
            project.skippedBytes += raw->offset - covered;
        covered = std::max(covered, scan);
        // A broken frame is still parsed; the count only reports it.
        if (brokenFrame(*raw))
            ++project.brokenFrames;
        RecordParse parsed = parseRecord(*raw);
        if (parsed.status == RecordParse::Status::Stop) {
            project.stoppedAt = raw->offset;
            break;
        }
        if (parsed.status == RecordParse::Status::Invalid) {
            // A refused record is noted with the number of records accepted so far, and reading
            // goes on.
            project.diagnostics.append({raw->offset, project.records.size(), parsed.detail});
            continue;
        }
        const ParsedRecord& record = parsed.record;
        // Only the first title section sets declaredPages and startsWithTitle; it counts as
        // starting the file only if no record was accepted or refused before it.
        if (record.kind == RecordKind::TitleSection && project.declaredPages < 0) {
            project.startsWithTitle = project.records.isEmpty() && project.diagnostics.isEmpty();
            project.declaredPages = record.pageCount;
        } else if (record.kind == RecordKind::ArticleSection) {
            ++project.articleSections;
        }
        project.records.append(std::move(parsed.record));
    }
    // Bytes after the last record count as skipped only when reading ran to the end; after a Stop
    // the rest is unread, not skipped.
    if (project.stoppedAt < 0 && file.size() > covered)
        project.skippedBytes += file.size() - covered;
    return project;
}

QStringList damageSummary(const ParsedProject& project)
{
    QStringList lines;
    // An unreadable file yields no lines here; its reason is in project.error.
    if (!project.readable)
        return lines;
    if (project.kind.isEmpty())
        lines << QStringLiteral("Файл не начинается с заголовка файла проекта.");
    if (!project.startsWithTitle)
        lines << QStringLiteral("Первая запись файла - не запись титула.");
    if (project.stoppedAt >= 0)
        lines << QStringLiteral("Чтение остановлено на неизвестной записи (байт %1), остаток файла не прочитан.")
                     .arg(project.stoppedAt);
    if (!project.diagnostics.isEmpty()) {
        // One line per reason, in the order the reasons first appear.
        QStringList reasons;
        QList<qsizetype> counts;
        for (const Diagnostic& d : project.diagnostics) {
            const qsizetype at = reasons.indexOf(d.detail);
            if (at < 0) {
                reasons << d.detail;
                counts << 1;
            } else {
                ++counts[at];
            }
        }
        lines << QStringLiteral("Пропущено неверных записей: %1").arg(project.diagnostics.size());
        for (qsizetype i = 0; i < reasons.size(); ++i)
            lines << QStringLiteral("    %1 - %2").arg(reasons[i]).arg(counts[i]);
    }
    if (project.brokenFrames > 0)
        lines << QStringLiteral("Записей с нарушенными границами: %1").arg(project.brokenFrames);
    if (project.skippedBytes > 0)
        lines << QStringLiteral("Пропущено байтов вне записей: %1").arg(project.skippedBytes);
    // Because the page count includes the title page, a file declaring 3 pages should hold 2
    // article sections. A mismatch prints the sections read and the expected number, or "?" when
    // the declared count is 0.
    if (project.declaredPages >= 0 && project.declaredPages != project.articleSections + 1)
        lines << QStringLiteral("Прочитано статей: %1 из %2.")
                     .arg(project.articleSections)
                     .arg(project.declaredPages > 0 ? QString::number(project.declaredPages - 1) : QStringLiteral("?"));
    return lines;
}

QString formatErrorText(const QString& fileName, const QString& detail)
{
    return fileName + QStringLiteral(" Ошибка формата файла") + QLatin1Char('\n') + detail;
}

}  // namespace bw::project
