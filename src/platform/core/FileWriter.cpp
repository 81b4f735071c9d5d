#include "platform/core/FileWriter.h"

#include "platform/core/ReadableFile.h"
#include "platform/core/SystemErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::io {

namespace {

DeviceWrapper& wrapperSlot()
{
    static DeviceWrapper wrapper;
    return wrapper;
}

bool& namedOnlySlot()
{
    static bool namedOnly = false;
    return namedOnly;
}

QString reason(int code)
{
    return ErrorText(code);
}

FileStamp stampOf(const struct stat& st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modifiedSeconds = qint64(st.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = qint64(st.st_mtim.tv_nsec);
    return stamp;
}

// A file descriptor as an unbuffered, write-only device: every write reaches the system
// at once, so its failure is seen at once.
class DescriptorDevice : public QIODevice
{
public:
    explicit DescriptorDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                setErrorString(reason(errno));
                return done > 0 ? done : -1;
            }
            if (n == 0) {
                setErrorString(reason(ENOSPC));
                return done > 0 ? done : -1;
            }
            done += n;
        }
        return done;
    }

private:
    int m_fd;
};

// The mode a newly created file gets: 0666 less the process's umask, read without changing
// it (other threads may be creating files at the same moment).
mode_t defaultMode()
{
    static const mode_t mode = [] {
        mode_t mask = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        mask = mode_t(value);
                }
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// The file a write to `target` must replace: a symbolic link is followed, so the link
// stays a link and its target gets the new bytes.
QString resolvedTarget(const QString& target)
{
    const QFileInfo info(target);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// The path through which an open descriptor can be linked into a folder.
QByteArray descriptorPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// One temporary file in the target's folder: unnamed where the file system allows it,
// else named and removed again unless it was committed.
class TempFile
{
public:
    explicit TempFile(const QString& target)
    {
        // The name stays within the system's limit for a file name however long the
        // target's is.
        const QFileInfo info(target);
        const QByteArray folder = QFile::encodeName(info.absolutePath());
        m_prefix = folder + "/." + QFile::encodeName(info.fileName()).left(200) + '.';
        struct stat st;
        const QByteArray encodedTarget = QFile::encodeName(target);
        const mode_t mode = ::stat(encodedTarget.constData(), &st) == 0 ? (st.st_mode & 07777) : defaultMode();
        if (!namedOnlySlot()) {
            m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            // Without /proc it could never be linked into place.
            struct stat link;
            if (m_fd >= 0 && ::lstat(descriptorPath(m_fd).constData(), &link) != 0) {
                ::close(m_fd);
                m_fd = -1;
            }
            m_unnamed = m_fd >= 0;
        }
        // Any failure of the unnamed file (a file system without them, a missing or
        // read-only folder) leaves the named one to try, and to say why when it fails too.
        if (m_fd < 0) {
            m_name = m_prefix + "XXXXXX";
            m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
            if (m_fd < 0) {
                m_error = reason(errno);
                return;
            }
            m_named = true;
        }
        ::fchmod(m_fd, mode);
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_named && !m_committed)
            ::unlink(m_name.constData());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool opened() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QString& error() const { return m_error; }
    const FileStamp& stamp() const { return m_stamp; }

    // Puts the bytes on the disk (and closes a named file); false with the reason on failure.
    bool finish()
    {
        if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
            m_error = reason(errno);
            return false;
        }
        struct stat st;
        if (::fstat(m_fd, &st) == 0)
            m_stamp = stampOf(st);
        if (m_unnamed)
            return true;  // the descriptor is what links it into place
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            m_error = reason(errno);
            return false;
        }
        return true;
    }

    bool commit(const QString& target)
    {
        const QByteArray encodedTarget = QFile::encodeName(target);
        // The unnamed file gets a name in the folder, right before the rename: that name
        // exists only between these two calls.
        if (m_unnamed && !link())
            return false;
        if (::rename(m_name.constData(), encodedTarget.constData()) != 0) {
            m_error = reason(errno);
            return false;
        }
        m_committed = true;
        if (m_fd >= 0) {
            // The bytes reached the disk with the flush of finish().
            ::close(m_fd);
            m_fd = -1;
        }
        // The rename itself reaches the disk with the folder's own flush.
        const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }

private:
    // Links the unnamed file into the folder under a free temporary name.
    bool link()
    {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const QByteArray source = descriptorPath(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = m_prefix;
            for (int i = 0; i < 6; ++i)
                name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
            if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                m_name = name;
                m_named = true;
                return true;
            }
            if (errno != EEXIST) {
                m_error = reason(errno);
                return false;
            }
        }
        m_error = reason(EEXIST);
        return false;
    }

    QByteArray m_prefix;  // folder, "/.", the target's name and "."
    QByteArray m_name;    // the name in the folder, once there is one
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_named = false;
    bool m_committed = false;
    FileStamp m_stamp;
    QString m_error;
};

// A file opened for reading through its descriptor, so that every failure has its errno.
class InputFile
{
public:
    explicit InputFile(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = reason(errno);
            return;
        }
        struct stat st;
        if (::fstat(m_fd, &st) == 0)
            m_stamp = stampOf(st);
    }
    ~InputFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool opened() const { return m_fd >= 0; }
    const QString& error() const { return m_error; }
    const FileStamp& stamp() const { return m_stamp; }

    // Bytes read, 0 at the end, -1 on failure (with the reason in error()).
    qint64 read(char* buffer, qint64 size)
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, size_t(size));
            if (n >= 0)
                return n;
            if (errno != EINTR) {
                m_error = reason(errno);
                return -1;
            }
        }
    }

private:
    int m_fd = -1;
    FileStamp m_stamp;
    QString m_error;
};

WriteResult failure(const QString& error)
{
    return {false, error.isEmpty() ? reason(EIO) : error, {}};
}

// Writes through the device in full; false when any write fell short.
bool writeAll(QIODevice& out, const char* data, qint64 size, QString& error)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = out.write(data + done, size - done);
        if (n <= 0) {
            error = out.errorString();
            return false;
        }
        done += n;
    }
    return true;
}

// Runs the whole write: temporary file, the bytes from `produce`, disk flush, commit.
WriteResult writeReplacing(const QString& target,
                           const std::function<bool(QIODevice& out, QString& error)>& produce,
                           const BeforeCommit& beforeCommit)
{
    const QString file = resolvedTarget(target);
    TempFile temp(file);
    if (!temp.opened())
        return failure(temp.error());
    DescriptorDevice device(temp.fd());
    std::unique_ptr<QIODevice> wrapped = wrapperSlot() ? wrapperSlot()(device) : nullptr;
    QIODevice& out = wrapped ? *wrapped : device;
    QString error;
    if (!produce(out, error))
        return failure(error);
    if (!temp.finish())
        return failure(temp.error());
    if (beforeCommit && !beforeCommit())
        return failure(QStringLiteral("Запись прервана."));
    if (!temp.commit(file))
        return failure(temp.error());
    return {true, QString(), temp.stamp()};
}

}  // namespace

WriteResult WriteFileReplacing(const QString& target, const QByteArray& bytes, const BeforeCommit& beforeCommit)
{
    return writeReplacing(
        target, [&](QIODevice& out, QString& error) { return writeAll(out, bytes.constData(), bytes.size(), error); },
        beforeCommit);
}

WriteResult CopyFileReplacing(const QString& source, const QString& target)
{
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) {
        if (QFileInfo(source).isFile())
            return {true, QString(), StampOf(source)};
        return failure(reason(ENOENT));
    }
    // The source may have been replaced since it was opened: a pipe is never opened.
    if (const QString notReadable = NotReadableReason(source); !notReadable.isEmpty())
        return failure(notReadable);
    InputFile in(source);
    if (!in.opened())
        return failure(in.error());
    return writeReplacing(
        target,
        [&](QIODevice& out, QString& error) {
            char buffer[64 * 1024];
            for (;;) {
                const qint64 n = in.read(buffer, sizeof buffer);
                if (n < 0) {
                    error = in.error();
                    return false;
                }
                if (n == 0)
                    return true;
                if (!writeAll(out, buffer, n, error))
                    return false;
            }
        },
        {});
}

ReadResult ReadWholeFile(const QString& path)
{
    ReadResult result;
    // A pipe or device is never opened: that alone could wait for a writer forever.
    result.error = NotReadableReason(path);
    if (!result.error.isEmpty())
        return result;
    InputFile in(path);
    if (!in.opened()) {
        result.error = in.error();
        return result;
    }
    result.stamp = in.stamp();
    QByteArray bytes;
    bytes.reserve(qsizetype(std::max<qint64>(result.stamp.size, 0)));
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            result.error = in.error();
            return result;
        }
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    result.bytes = std::move(bytes);
    result.ok = true;
    return result;
}

FileStamp StampOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

void SetDeviceWrapper(DeviceWrapper wrapper)
{
    wrapperSlot() = std::move(wrapper);
}

FailingDevice::FailingDevice(QIODevice& inner, qint64 capacity) : m_inner(inner), m_left(capacity)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 FailingDevice::writeData(const char* data, qint64 size)
{
    const qint64 take = std::min(size, m_left);
    if (take > 0) {
        const qint64 n = m_inner.write(data, take);
        if (n < 0) {
            setErrorString(m_inner.errorString());
            return -1;
        }
        m_left -= n;
        return n;
    }
    setErrorString(reason(ENOSPC));
    return -1;
}

ScopedNamedTemporaryFiles::ScopedNamedTemporaryFiles()
{
    namedOnlySlot() = true;
}

ScopedNamedTemporaryFiles::~ScopedNamedTemporaryFiles()
{
    namedOnlySlot() = false;
}

ScopedFailingWrites::ScopedFailingWrites(qint64 capacity)
{
    SetDeviceWrapper([capacity](QIODevice& file) { return std::make_unique<FailingDevice>(file, capacity); });
}

ScopedFailingWrites::~ScopedFailingWrites()
{
    SetDeviceWrapper({});
}

}  // namespace bw::io
