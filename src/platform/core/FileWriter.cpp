#include "platform/core/FileWriter.h"

#include <QFile>
#include <QFileInfo>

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

QString reason(int code)
{
    return qt_error_string(code);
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

// One temporary file beside the target, removed again unless it was committed.
class TempFile
{
public:
    explicit TempFile(const QString& target)
    {
        // The name stays within the system's limit for a file name however long the
        // target's is.
        const QFileInfo info(target);
        m_name = QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()).left(200)
            + ".XXXXXX";
        m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
        if (m_fd < 0) {
            m_error = reason(errno);
            return;
        }
        m_created = true;
        struct stat st;
        const QByteArray encodedTarget = QFile::encodeName(target);
        const mode_t mode = ::stat(encodedTarget.constData(), &st) == 0 ? (st.st_mode & 07777) : defaultMode();
        ::fchmod(m_fd, mode);
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_created && !m_committed)
            ::unlink(m_name.constData());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool opened() const { return m_created; }
    int fd() const { return m_fd; }
    const QString& error() const { return m_error; }

    // Puts the bytes on the disk and closes the file; false with the reason on failure.
    bool finish()
    {
        if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
            m_error = reason(errno);
            return false;
        }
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
        if (::rename(m_name.constData(), encodedTarget.constData()) != 0) {
            m_error = reason(errno);
            return false;
        }
        m_committed = true;
        // The rename itself reaches the disk with the folder's own flush.
        const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_created = false;
    bool m_committed = false;
    QString m_error;
};

WriteResult failure(const QString& error)
{
    return {false, error.isEmpty() ? reason(EIO) : error};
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
    return {true, QString()};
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
            return {true, QString()};
        return failure(reason(ENOENT));
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failure(in.errorString());
    return writeReplacing(
        target,
        [&](QIODevice& out, QString& error) {
            char buffer[64 * 1024];
            for (;;) {
                const qint64 n = in.read(buffer, sizeof buffer);
                if (n < 0) {
                    error = in.errorString();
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

ScopedFailingWrites::ScopedFailingWrites(qint64 capacity)
{
    SetDeviceWrapper([capacity](QIODevice& file) { return std::make_unique<FailingDevice>(file, capacity); });
}

ScopedFailingWrites::~ScopedFailingWrites()
{
    SetDeviceWrapper({});
}

}  // namespace bw::io
