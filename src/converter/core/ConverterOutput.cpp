#include "converter/core/ConverterOutput.h"

#include "converter/core/MarkupGuard.h"
#include "platform/core/SystemErrors.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QXmlStreamReader>

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::convert {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

namespace {

QString quoted(const QString& name)
{
    return QStringLiteral("«") + name + QStringLiteral("»");
}

// A plain name of an entry directly in the folder.
bool plainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString whatItIs(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("ссылку на другой файл");
    if (S_ISDIR(mode))
        return QStringLiteral("папку");
    if (S_ISFIFO(mode))
        return QStringLiteral("именованный канал");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("устройство");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    return QStringLiteral("не файл");
}

QString notAFile(const QString& name, mode_t mode)
{
    return QStringLiteral("Документ нельзя показать безопасно: вместо результата преобразования %1 LibreOffice "
                          "оставил %2. Программа читает только обычные файлы своей папки преобразования, "
                          "поэтому документ не показан.")
        .arg(quoted(name), whatItIs(mode));
}

QString unreadable(const QString& name, int code)
{
    return QStringLiteral("Не удалось прочитать результат преобразования %1: %2.").arg(quoted(name), bw::io::ErrorText(code));
}

QString refusedShape()
{
    return QStringLiteral("Документ вложен глубже %1 уровней или у его элемента больше %2 атрибутов.")
        .arg(kDepthLimit)
        .arg(kAttributeLimit);
}

QString unwritable(int code)
{
    return QStringLiteral("Не удалось записать преобразованный документ во временную папку: %1.")
        .arg(bw::io::ErrorText(code));
}

}  // namespace

bool OutputFolder::open(const QString& path, QString* error)
{
    m_fd = Descriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    m_path = path;
    struct stat st;
    int code = errno;
    if (m_fd.valid() && ::fstat(m_fd.get(), &st) == 0)
    {
        if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return true;
        code = EACCES;
    }
    else if (m_fd.valid())
        code = errno;
    m_fd = Descriptor();
    if (error)
        *error = QStringLiteral("Не удалось открыть временную папку преобразования %1: %2.")
                     .arg(quoted(path), bw::io::ErrorText(code));
    return false;
}

Descriptor OutputFolder::duplicate() const
{
    return Descriptor(m_fd.valid() ? ::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0) : -1);
}

QString OutputFolder::find(const QString& extension) const
{
    // A directory stream of its own (readdir moves the descriptor's offset).
    const int fd = ::openat(m_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR* dir = ::fdopendir(fd);
    if (!dir)
    {
        ::close(fd);
        return {};
    }
    const QByteArray suffix = '.' + QFile::encodeName(extension);
    // A folder counts only where nothing else does: one left by an earlier run (its
    // clearing removes files) would otherwise stand in for every later one's output.
    QByteArray first;
    QByteArray firstFolder;
    while (const dirent* entry = ::readdir(dir))
    {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || !name.endsWith(suffix))
            continue;
        struct stat st;
        const bool folder = entry->d_type == DT_DIR ||
                            (entry->d_type == DT_UNKNOWN && ::fstatat(m_fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISDIR(st.st_mode));
        QByteArray& kept = folder ? firstFolder : first;
        if (kept.isEmpty() || name < kept)
            kept = name;
    }
    ::closedir(dir);
    return QFile::decodeName(first.isEmpty() ? firstFolder : first);
}

bool OutputFolder::remove(const QString& name) const
{
    return plainName(name) && ::unlinkat(m_fd.get(), QFile::encodeName(name).constData(), 0) == 0;
}

Opened OpenRegular(int folder, const QString& name, qint64 limit)
{
    Opened result;
    if (!plainName(name))
    {
        result.error = unreadable(name, EINVAL);
        return result;
    }
    const QByteArray entry = QFile::encodeName(name);
    // By its status first: a pipe is never opened (that would wait for a writer), nor a
    // device.
    struct stat before;
    if (::fstatat(folder, entry.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0)
    {
        result.error = unreadable(name, errno);
        return result;
    }
    if (!S_ISREG(before.st_mode))
    {
        result.error = notAFile(name, before.st_mode);
        return result;
    }
    Descriptor fd(::openat(folder, entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
    {
        result.error = errno == ELOOP ? notAFile(name, S_IFLNK) : unreadable(name, errno);
        return result;
    }
    // What was opened is what was looked at: not swapped for anything else meanwhile.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
    {
        result.error = unreadable(name, errno);
        return result;
    }
    if (!S_ISREG(st.st_mode) || st.st_dev != before.st_dev || st.st_ino != before.st_ino)
    {
        result.error = notAFile(name, S_ISREG(st.st_mode) ? S_IFLNK : st.st_mode);
        return result;
    }
    if (st.st_size > limit)
    {
        result.error = QStringLiteral("Результат преобразования %1 больше %2 МБ; такой документ не показывается.")
                           .arg(quoted(name))
                           .arg(limit >> 20);
        return result;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    result.fd = std::move(fd);
    result.size = st.st_size;
    return result;
}

bool WriteInPlaceOf(int folder, const QString& name, const std::function<bool(QIODevice& out, QString* error)>& fill,
                    QString* error)
{
    if (!plainName(name))
    {
        if (error)
            *error = unwritable(EINVAL);
        return false;
    }
    // A name of our own, made here and now (never one that was there before).
    QByteArray fresh;
    Descriptor fd;
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt)
    {
        fresh = ".bw-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
        fd = Descriptor(::openat(folder, fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid() && errno != EEXIST)
            break;
    }
    if (!fd.valid())
    {
        if (error)
            *error = unwritable(errno);
        return false;
    }
    QFile out;
    QString why;
    bool ok = out.open(fd.get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    if (!ok)
        why = unwritable(EIO);
    if (ok && !fill(out, &why))
        ok = false;
    if (ok && (!out.flush() || out.error() != QFileDevice::NoError))
    {
        why = unwritable(errno ? errno : EIO);
        ok = false;
    }
    out.close();
    if (ok && ::close(fd.release()) != 0)
    {
        why = unwritable(errno);
        ok = false;
    }
    // The new file takes the name: whatever stood there (a link among others) is replaced.
    if (ok && ::renameat(folder, fresh.constData(), folder, QFile::encodeName(name).constData()) != 0)
    {
        why = unwritable(errno);
        ok = false;
    }
    if (!ok)
    {
        ::unlinkat(folder, fresh.constData(), 0);
        if (error)
            *error = why;
    }
    return ok;
}

// --- The streaming rewrite of the flat XML. ----------------------------------------------

namespace {

// Where output goes: straight to the file, or held back (a paragraph, and what moves before
// it, until the paragraph ends). Held output is a list of pieces, so that a nested
// paragraph's output joins its holder's without a copy, however deep they nest.
class Sink
{
public:
    Sink(qint64& held, QIODevice* device = nullptr) : m_held(held), m_device(device) {}
    ~Sink() { drop(); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void write(const QByteArray& bytes)
    {
        closeTag();
        put(bytes);
    }
    // "<name attributes" of a start tag: closed by ">" when anything follows inside, or by
    // "/>" when the element ends empty.
    void openTag(const QByteArray& tag)
    {
        closeTag();
        put(tag);
        m_tagOpen = true;
    }
    void endTag(const QByteArray& name)
    {
        if (m_tagOpen)
        {
            m_tagOpen = false;
            put(QByteArrayLiteral("/>"));
        }
        else
            put("</" + name + '>');
    }
    // Everything other holds comes next here; other is left empty.
    void take(Sink& other)
    {
        if (other.m_parts.empty())
            return;
        closeTag();
        if (m_dropped)
            other.drop();
        else if (m_device)
        {
            for (const QByteArray& part : other.m_parts)
                deviceWrite(part);
            other.drop();
        }
        else
            m_parts.splice(m_parts.end(), other.m_parts);
        other.m_dropped = false;
    }
    // What this holds goes, and all that is written here from now on.
    void drop()
    {
        for (const QByteArray& part : m_parts)
            m_held -= part.size();
        m_parts.clear();
        m_dropped = true;
        m_tagOpen = false;
    }
    bool failed() const { return m_failed; }

private:
    void closeTag()
    {
        if (!m_tagOpen)
            return;
        m_tagOpen = false;
        put(QByteArrayLiteral(">"));
    }
    void put(const QByteArray& bytes)
    {
        if (m_dropped || bytes.isEmpty())
            return;
        if (m_device)
        {
            deviceWrite(bytes);
            return;
        }
        if (m_parts.empty())
            m_parts.push_back(bytes);
        else
            m_parts.back().append(bytes);
        m_held += bytes.size();
    }
    void deviceWrite(const QByteArray& bytes)
    {
        if (!m_failed && m_device->write(bytes) != bytes.size())
            m_failed = true;
    }

    qint64& m_held;
    QIODevice* m_device;
    std::list<QByteArray> m_parts;
    bool m_tagOpen = false;
    bool m_dropped = false;
    bool m_failed = false;
};

enum class Kind
{
    Other,
    Paragraph,  // text:p, text:h: what is lifted out of a box goes before it
    Frame,      // draw:frame: goes when it holds a text box
    Shape,      // draw:custom-shape: its paragraphs leave, its drawing stays
    TextBox,    // draw:text-box: all it holds leaves
};

Kind kindOf(QStringView name)
{
    if (name == QLatin1String("text:p") || name == QLatin1String("text:h"))
        return Kind::Paragraph;
    if (name == QLatin1String("draw:frame"))
        return Kind::Frame;
    if (name == QLatin1String("draw:custom-shape"))
        return Kind::Shape;
    if (name == QLatin1String("draw:text-box"))
        return Kind::TextBox;
    return Kind::Other;
}

struct Level
{
    Kind kind = Kind::Other;
    QByteArray name;
    Sink* out = nullptr;    // where the element itself goes
    Sink* inner = nullptr;  // where what it holds goes
    // Of a paragraph, frame or shape: what comes before it (lifted out of the boxes it
    // holds), and the element itself.
    std::unique_ptr<Sink> before;
    std::unique_ptr<Sink> self;
    int paragraph = -1;  // the level of the innermost paragraph holding this one (or this one)
};

// Appends text[from, from + count) to to as UTF-8, escaped for a text node or an attribute
// value in double quotes; a pair of surrogates cut by the end is taken whole. Returns where
// it stopped. Piece by piece, a text of any length never stands in memory a second time
// whole (nor as large as four times itself, every ">" being "&gt;").
qsizetype appendEscaped(QByteArray& to, QStringView text, bool attribute, qsizetype from = 0, qsizetype count = -1)
{
    const qsizetype end = count < 0 ? text.size() : std::min(text.size(), from + count);
    to.reserve(to.size() + (end - from));
    qsizetype i = from;
    for (; i < end; ++i)
    {
        const char16_t c = text[i].unicode();
        switch (c)
        {
        case '&': to += "&amp;"; continue;
        case '<': to += "&lt;"; continue;
        case '>': to += "&gt;"; continue;
        case '\r': to += "&#13;"; continue;
        case '"': to += attribute ? "&quot;" : "\""; continue;
        case '\n': to += attribute ? "&#10;" : "\n"; continue;
        case '\t': to += attribute ? "&#9;" : "\t"; continue;
        default: break;
        }
        char32_t u = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            u = QChar::surrogateToUcs4(c, text[++i].unicode());
        else if (QChar::isSurrogate(c))
            u = QChar::ReplacementCharacter;
        if (u < 0x80)
            to += char(u);
        else if (u < 0x800)
        {
            to += char(0xC0 | (u >> 6));
            to += char(0x80 | (u & 0x3F));
        }
        else if (u < 0x10000)
        {
            to += char(0xE0 | (u >> 12));
            to += char(0x80 | ((u >> 6) & 0x3F));
            to += char(0x80 | (u & 0x3F));
        }
        else
        {
            to += char(0xF0 | (u >> 18));
            to += char(0x80 | ((u >> 12) & 0x3F));
            to += char(0x80 | ((u >> 6) & 0x3F));
            to += char(0x80 | (u & 0x3F));
        }
    }
    return i;
}

// Characters are escaped and written this many at a time.
constexpr qsizetype kTextPiece = qsizetype(1) << 20;

enum class Lifted
{
    Done,
    NotXml,
    Declared,  // a document type declaration (see LiftTextBoxes)
    TooLarge,
    Refused,  // nested too deep, or too many attributes on one element (see MarkupGuard)
    Stopped,
    WriteFailed,
};

Lifted lift(QIODevice& in, QIODevice& out, const std::atomic<bool>* stop, qint64 heldLimit)
{
    // The reader gets nothing past a shape no word processor writes.
    MarkupGuard guarded(in);
    QXmlStreamReader reader(&guarded);
    reader.setNamespaceProcessing(false);
    qint64 held = 0;
    Sink file(held, &out);
    file.write(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // One level per open element; never a recursion on the depth.
    std::vector<Level> levels;
    const auto liftedTo = [&](const Level& holder) -> Sink* {
        // Before the paragraph the box stands in; where it stands in none, in its own place.
        return holder.paragraph >= 0 ? levels[size_t(holder.paragraph)].before.get() : holder.before.get();
    };
    while (!reader.atEnd())
    {
        if (stop && stop->load(std::memory_order_relaxed))
            return Lifted::Stopped;
        const QXmlStreamReader::TokenType token = reader.readNext();
        Sink* here = levels.empty() ? &file : levels.back().inner;
        switch (token)
        {
        case QXmlStreamReader::StartElement:
        {
            Level level;
            const QStringView name = reader.qualifiedName();
            level.kind = kindOf(name);
            level.name = name.toUtf8();
            Level* parent = levels.empty() ? nullptr : &levels.back();
            level.paragraph = parent ? parent->paragraph : -1;
            level.out = here;
            // A shape's own paragraphs leave it, its drawing stays.
            if (parent && parent->kind == Kind::Shape &&
                (level.kind == Kind::Paragraph || name == QLatin1String("text:list")))
                level.out = liftedTo(*parent);
            if (level.kind == Kind::TextBox)
            {
                // The frame holding a text box goes, whatever else it holds; the box's
                // content moves out. A box in no frame moves its content in place.
                if (parent && parent->kind == Kind::Frame)
                {
                    parent->self->drop();
                    level.inner = liftedTo(*parent);
                }
                else
                    level.inner = level.paragraph >= 0 ? levels[size_t(level.paragraph)].before.get() : here;
                levels.push_back(std::move(level));
                break;
            }
            QByteArray tag = '<' + level.name;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
            {
                tag += ' ' + attribute.qualifiedName().toUtf8() + "=\"";
                // Anchored at a character: anchored at the paragraph (see LiftTextBoxes).
                if (attribute.qualifiedName() == QLatin1String("text:anchor-type") &&
                    attribute.value() == QLatin1String("char"))
                    tag += "paragraph";
                else
                {
                    const QStringView value = attribute.value();
                    for (qsizetype at = 0; at < value.size() && tag.size() <= heldLimit;)
                        at = appendEscaped(tag, value, true, at, kTextPiece);
                }
                tag += '"';
                // A start tag is built whole in memory: one larger than a paragraph may be is
                // no document's.
                if (tag.size() > heldLimit)
                    return Lifted::TooLarge;
            }
            if (level.kind == Kind::Other)
            {
                level.out->openTag(tag);
                level.inner = level.out;
            }
            else
            {
                level.before = std::make_unique<Sink>(held);
                level.self = std::make_unique<Sink>(held);
                level.self->openTag(tag);
                level.inner = level.self.get();
                if (level.kind == Kind::Paragraph)
                    level.paragraph = int(levels.size());
            }
            levels.push_back(std::move(level));
            break;
        }
        case QXmlStreamReader::EndElement:
        {
            if (levels.empty())
                return Lifted::NotXml;
            Level& level = levels.back();
            switch (level.kind)
            {
            case Kind::TextBox: break;
            case Kind::Other: level.out->endTag(level.name); break;
            default:
                level.self->endTag(level.name);
                level.out->take(*level.before);
                level.out->take(*level.self);
            }
            levels.pop_back();
            break;
        }
        case QXmlStreamReader::Characters:
        {
            const QStringView text = reader.text();
            for (qsizetype at = 0; at < text.size();)
            {
                QByteArray piece;
                at = appendEscaped(piece, text, false, at, kTextPiece);
                here->write(piece);
                if (held > heldLimit)
                    return Lifted::TooLarge;
            }
            break;
        }
        case QXmlStreamReader::DTD:
            // LibreOffice declares no document type. Its entities would be expanded here,
            // outside the sandbox: a few of them, each named a million times in a file of a
            // few megabytes, make gigabytes of text. The file goes on as it is.
            return Lifted::Declared;
        case QXmlStreamReader::Comment:
            here->write("<!--" + reader.text().toUtf8() + "-->");
            break;
        case QXmlStreamReader::ProcessingInstruction:
        {
            QByteArray instruction = "<?" + reader.processingInstructionTarget().toUtf8();
            if (!reader.processingInstructionData().isEmpty())
                instruction += ' ' + reader.processingInstructionData().toUtf8();
            here->write(instruction + "?>");
            break;
        }
        default: break;
        }
        if (held > heldLimit)
            return Lifted::TooLarge;
        if (file.failed())
            return Lifted::WriteFailed;
    }
    if (guarded.refused())
        return Lifted::Refused;
    if (reader.hasError())
        return Lifted::NotXml;
    return file.failed() ? Lifted::WriteFailed : Lifted::Done;
}

// Why the rewrite ended as it did, in words ("" when done).
QString describe(Lifted result, qint64 heldLimit)
{
    switch (result)
    {
    case Lifted::Done: return {};
    case Lifted::NotXml: return QStringLiteral("Это не документ XML.");
    case Lifted::Declared: return QStringLiteral("Документ объявляет свой тип (DTD).");
    case Lifted::TooLarge: return QStringLiteral("Абзац документа больше %1 МБ.").arg(heldLimit >> 20);
    case Lifted::Refused: return refusedShape();
    case Lifted::Stopped: return QStringLiteral("Преобразование прервано.");
    case Lifted::WriteFailed: return unwritable(EIO);
    }
    return {};
}

}  // namespace

bool LiftTextBoxes(QIODevice& in, QIODevice& out, QString* error, const std::atomic<bool>* stop, qint64 heldLimit)
{
    const Lifted result = lift(in, out, stop, heldLimit);
    if (error)
        *error = describe(result, heldLimit);
    return result == Lifted::Done;
}

namespace {

// A step from one device to another, run on bytes: what it wrote, or nothing when it failed.
template <class Step>
QByteArray onBytes(const QByteArray& bytes, Step step)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (!step(in, out))
        return {};
    out.close();
    return written;
}

}  // namespace

QByteArray LiftTextBoxes(const QByteArray& flatXml)
{
    return onBytes(flatXml, [](QIODevice& in, QIODevice& out) { return LiftTextBoxes(in, out); });
}

// --- The converted page's style sheet. ---------------------------------------------------

namespace {

const QByteArray& wholeSheet()
{
    static const QByteArray sheet =
        "<style type=\"text/css\">\n"
        "\t[style*=\"position: absolute\"], [style*=\"position:absolute\"], [style*=\"position: fixed\"],\n"
        "\t[style*=\"position:fixed\"] { position: static !important; display: block !important;\n"
        "\t\theight: auto !important; }\n"
        "\tdiv, span, p, table, tbody, tr, td, th { max-height: none !important; overflow: visible !important; }\n"
        "\tdiv, span, p { height: auto !important; }\n"
        "</style>\n";
    return sheet;
}

constexpr qint64 kChunk = 1 << 20;

// Where the first of the marks begins in in, read from its start in chunks; -1 when
// nowhere. The first mark found anywhere wins over the later ones.
qint64 firstOf(QIODevice& in, const QList<QByteArray>& marks, bool* failed)
{
    for (const QByteArray& mark : marks)
    {
        if (!in.seek(0))
        {
            *failed = true;
            return -1;
        }
        QByteArray window;
        qint64 offset = 0;  // of window's first byte
        while (true)
        {
            const QByteArray chunk = in.read(kChunk);
            if (chunk.isEmpty())
                break;
            window += chunk;
            const qsizetype at = window.indexOf(mark);
            if (at >= 0)
                return offset + at;
            // Keep what could be the start of a mark cut by the chunk's end.
            const qsizetype keep = std::min<qsizetype>(window.size(), mark.size() - 1);
            offset += window.size() - keep;
            window = window.right(keep);
        }
        if (!in.atEnd())
        {
            *failed = true;
            return -1;
        }
    }
    return -1;
}

bool copy(QIODevice& in, QIODevice& out, qint64 count)
{
    while (count != 0)
    {
        const QByteArray chunk = in.read(count < 0 ? kChunk : std::min(count, kChunk));
        if (chunk.isEmpty())
            return count < 0;
        if (out.write(chunk) != chunk.size())
            return false;
        if (count > 0)
            count -= chunk.size();
    }
    return true;
}

}  // namespace

bool ShowWhole(QIODevice& in, QIODevice& out, QString* error)
{
    bool failed = false;
    // After LibreOffice's own style sheet, so ours wins where both speak.
    const qint64 at = firstOf(in, {QByteArrayLiteral("</head>"), QByteArrayLiteral("</HEAD>")}, &failed);
    bool ok = !failed && in.seek(0);
    if (ok && at < 0)
        ok = out.write(wholeSheet()) == wholeSheet().size() && copy(in, out, -1);
    else if (ok)
        ok = copy(in, out, at) && out.write(wholeSheet()) == wholeSheet().size() && copy(in, out, -1);
    if (!ok && error)
        *error = unwritable(EIO);
    return ok;
}

QByteArray ShowWhole(const QByteArray& html)
{
    return onBytes(html, [](QIODevice& in, QIODevice& out) {
        ShowWhole(in, out);
        return true;
    });
}

// --- The steps. ----------------------------------------------------------------------------

namespace {

bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load();
}

}  // namespace

Step LiftFlatXml(int folder, const QString& name, const Opened& file, const std::atomic<bool>* stop)
{
    Step step;
    QFile in;
    if (!in.open(file.fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    {
        step.error = unreadable(name, EIO);
        return step;
    }
    Lifted result = Lifted::Done;
    QString why;
    const bool written = WriteInPlaceOf(
        folder, name,
        [&](QIODevice& out, QString* error) {
            result = lift(in, out, stop, kHeldLimit);
            if (result == Lifted::WriteFailed)
                *error = unwritable(EIO);
            return result == Lifted::Done;
        },
        &why);
    if (stopped(stop))
    {
        step.error = QStringLiteral("Преобразование прервано.");
        return step;
    }
    // Not XML that can be read back, a document type declared, too large a paragraph or a
    // shape refused: LibreOffice's own file goes on to its second run as it is.
    step.ok = written || result == Lifted::NotXml || result == Lifted::Declared || result == Lifted::TooLarge ||
              result == Lifted::Refused;
    if (!step.ok)
        step.error = why;
    else if (!written)
        step.unchanged = describe(result, kHeldLimit);
    return step;
}

Step FinishPage(int folder, const QString& name, const Opened& file, const std::atomic<bool>* stop)
{
    Step step;
    QFile in;
    if (!in.open(file.fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    {
        step.error = unreadable(name, EIO);
        return step;
    }
    QString why;
    step.ok = WriteInPlaceOf(folder, name, [&](QIODevice& out, QString* error) { return ShowWhole(in, out, error); },
                             &why) &&
              !stopped(stop);
    if (!step.ok)
        step.error = stopped(stop) ? QStringLiteral("Преобразование прервано.") : why;
    return step;
}

}  // namespace bw::convert
