// Writing whole files so that a failure never costs the old file its bytes: the new bytes
// go to a temporary file in the target's folder, every write and the flush to disk are
// checked (and the close of a named temporary file), and only then does the temporary file
// take the target's place in one rename. A failure removes the temporary file and says
// why (in Russian, SystemErrors.h).
//
// The temporary file has no name while it is written (O_TMPFILE), so a program killed in
// the middle of a save leaves nothing behind; it gets a name only for the moment between
// linking it into the folder and the rename. A file system without unnamed files gets a
// named temporary file ".<name>.XXXXXX" instead, removed again on every failure.
//
// QSaveFile is not used on purpose: its commit() can report success after a buffered
// write failed (a full disk), leaving an empty target.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

namespace bw::io {

// One state of a file on disk: another program that rewrites the file, or puts another
// file in its place, leaves it with another stamp.
struct FileStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a path names (a link is followed); exists is false when there is
// no such file.
FileStamp StampOf(const QString& path);

struct WriteResult
{
    bool ok = false;
    QString error;    // the reason when ok is false
    FileStamp stamp;  // of the file written, when ok
    explicit operator bool() const { return ok; }
};

struct ReadResult
{
    bool ok = false;
    QString error;     // the reason when ok is false
    QByteArray bytes;  // the whole file
    FileStamp stamp;   // of the file as it was when the reading began
    explicit operator bool() const { return ok; }
};

// Reads a whole file.
ReadResult ReadWholeFile(const QString& path);

// Called after all bytes reached the disk and before the rename; returning false abandons
// the write there (the target keeps its old bytes).
using BeforeCommit = std::function<bool()>;

// Writes bytes as the whole new content of target (created or replaced).
WriteResult WriteFileReplacing(const QString& target, const QByteArray& bytes, const BeforeCommit& beforeCommit = {});
// Copies source over target in the same way; a read failure of the source is a failure too.
WriteResult CopyFileReplacing(const QString& source, const QString& target);

// --- Seam for tests -----------------------------------------------------------------------

// Every device the writer writes a temporary file through is passed to the wrapper (when
// one is set), and the writer writes into what it returns instead.
using DeviceWrapper = std::function<std::unique_ptr<QIODevice>(QIODevice& file)>;
void SetDeviceWrapper(DeviceWrapper wrapper);

// A device that passes the first `capacity` bytes on to another device and then fails as a
// full disk does (a short write, then errors with the system's "no space" reason).
class FailingDevice : public QIODevice
{
public:
    FailingDevice(QIODevice& inner, qint64 capacity);
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice& m_inner;
    qint64 m_left;
};

// While it lives, the writer uses a named temporary file as on a file system without
// unnamed files.
class ScopedNamedTemporaryFiles
{
public:
    ScopedNamedTemporaryFiles();
    ~ScopedNamedTemporaryFiles();
    ScopedNamedTemporaryFiles(const ScopedNamedTemporaryFiles&) = delete;
    ScopedNamedTemporaryFiles& operator=(const ScopedNamedTemporaryFiles&) = delete;
};

// While it lives, every file the writer writes fails after `capacity` bytes.
class ScopedFailingWrites
{
public:
    explicit ScopedFailingWrites(qint64 capacity);
    ~ScopedFailingWrites();
    ScopedFailingWrites(const ScopedFailingWrites&) = delete;
    ScopedFailingWrites& operator=(const ScopedFailingWrites&) = delete;
};

}  // namespace bw::io
