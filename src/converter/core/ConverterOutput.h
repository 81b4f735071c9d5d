// What LibreOffice hands back from its sandbox, taken in by the conversion's own rewriting
// step (src/converter/rewrite: a program of ours that runs in a sandbox of its own between
// and after LibreOffice's runs), and by the program only to find and open the files. The
// converter runs confined, but the files it leaves in its output folder are its own to
// shape: any of them may be a link to a file of the operator's, a named pipe, a folder, a
// file of any size or an XML document nested without end. So:
//
// - Every file is opened relative to a descriptor of the output folder, by a plain name
//   (no slash), without following a link, and only when it is a regular file: its status is
//   looked at before it is opened (a pipe is never opened, so it never waits for a writer)
//   and checked again on what was opened. Nothing larger than kReadLimit is read, no page
//   larger than kPageLimit.
// - What the program writes back is a new file it makes itself in that folder (a fresh
//   name, created exclusively), which then takes the old name in one rename: whatever
//   stood there, a link among others, is replaced, never followed.
// - The flat XML is rewritten as a stream, without a tree and without recursion on its
//   depth: only the paragraph being read (with what moves before it) is held in memory,
//   at most kHeldLimit bytes of it; a text is escaped and written piece by piece. A document
//   that declares a document type is not rewritten (its entities are never expanded). The
//   HTML page gets its style sheet in chunks.
//
// Everything here is plain blocking work on files; a stop flag cuts a long rewrite short.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace bw::convert {

// The largest file read back from the output folder: the flat XML (pictures and all, in
// base64) or the HTML page.
inline constexpr qint64 kReadLimit = qint64(1) << 30;
// The largest HTML page taken back (its pictures are files of their own): the browser's
// renderer takes about ten times a page's size in memory as it shows it, and a page of a
// thousand printed pages is some megabytes.
inline constexpr qint64 kPageLimit = qint64(64) << 20;
// The most of the flat XML held in memory at once while its text boxes are moved: one
// paragraph with all it holds (a picture in base64, say) and what moves before it. A
// document with a larger paragraph goes on to HTML as LibreOffice wrote it.
inline constexpr qint64 kHeldLimit = qint64(256) << 20;

// A descriptor, closed with its holder.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();

private:
    int m_fd = -1;
};

// The output folder of one conversion, held open by a descriptor. Its files are named
// relative to it.
class OutputFolder
{
public:
    OutputFolder() = default;
    // Opens path, a folder of this user's (a link there is not followed). Fails with the
    // reason in error.
    bool open(const QString& path, QString* error);
    bool isOpen() const { return m_fd.valid(); }
    const QString& path() const { return m_path; }
    int fd() const { return m_fd.get(); }
    // A second descriptor of the same folder, for a worker that outlives this holder.
    Descriptor duplicate() const;
    // The first name (in byte order) ending in "." + extension, whatever it names (a
    // folder only when nothing else has such a name); "" when none (or the folder cannot
    // be read).
    QString find(const QString& extension) const;
    // Removes the entry name (a file or a link, never followed).
    bool remove(const QString& name) const;

private:
    Descriptor m_fd;
    QString m_path;
};

// A file of the folder opened for reading, or why not.
struct Opened
{
    Descriptor fd;
    qint64 size = 0;
    QString error;  // for the operator, naming the file
    explicit operator bool() const { return fd.valid(); }
};

// Opens name in the folder for reading, a regular file of at most limit bytes only.
Opened OpenRegular(int folder, const QString& name, qint64 limit = kReadLimit);

// Writes a new file into the folder through fill (given the new file to write to) and
// puts it in place of name. On any failure (fill's included, whose reason it gives in
// error) the new file goes again and name is left as it was.
bool WriteInPlaceOf(int folder, const QString& name, const std::function<bool(QIODevice& out, QString* error)>& fill,
                    QString* error);

// Rewrites a flat XML document (.fodt) from in to out, with the content of every text box
// (a frame's or a drawing shape's text) moved out of it: just before the paragraph the box
// is anchored in, in its order; a text frame goes, a shape keeps its drawing. What stays (a
// picture, a shape's drawing) and was anchored at a character is anchored at its
// paragraph: LibreOffice writes such a frame into the HTML one character after its
// anchor, in the middle of a word ("А<img>бзац" shows and copies as "А бзац"). False when
// the input is not well-formed XML, declares a document type (whose entities could expand a
// small file without bound), a paragraph or a start tag holds more than heldLimit bytes, it
// nests deeper than kDepthLimit or an element has more than kAttributeLimit attributes (see
// MarkupGuard: refused before the parser reads them), stop was set, or out could not be
// written; what was written to out is then no document.
bool LiftTextBoxes(QIODevice& in, QIODevice& out, QString* error = nullptr, const std::atomic<bool>* stop = nullptr,
                   qint64 heldLimit = kHeldLimit);
// The same on bytes; empty when the text is not well-formed XML.
QByteArray LiftTextBoxes(const QByteArray& flatXml);

// The converted page with a style sheet of ours that keeps all of its text in view:
// LibreOffice writes frames (a Word table that text flows around, a text box) as
// absolutely placed boxes with a white background, each at its paragraph's place, so a
// later frame covers the lower rows of an earlier table; fixed heights and hidden overflow
// clip what does not fit. Every frame goes into the flow of the text and grows with what
// it holds. The sheet goes just before the first "</head>" (or "</HEAD>"), after
// LibreOffice's own; first when there is none. in must be seekable: it is read twice, in
// chunks.
bool ShowWhole(QIODevice& in, QIODevice& out, QString* error = nullptr);
QByteArray ShowWhole(const QByteArray& html);

// The steps of a conversion between and after LibreOffice's runs, on the folder's files.
struct Step
{
    bool ok = false;
    QString error;      // for the operator, when not ok
    QString unchanged;  // ok, but the file was left as LibreOffice wrote it: why
};
// The flat XML name (opened by OpenRegular as file), read back and rewritten with its text boxes lifted, in place of the
// file LibreOffice wrote. A document that cannot be rewritten (not well-formed, too large a
// paragraph, a shape refused) stays as LibreOffice wrote it (unchanged says why): the second
// run reads it in its sandbox.
// Fails when the new file cannot be written, or when stopped.
Step LiftFlatXml(int folder, const QString& name, const Opened& file, const std::atomic<bool>* stop = nullptr);
// The HTML page name, with the style sheet added, in place of the file LibreOffice wrote:
// the page shown is always one the program wrote itself. Fails like LiftFlatXml.
Step FinishPage(int folder, const QString& name, const Opened& file, const std::atomic<bool>* stop = nullptr);

}  // namespace bw::convert
