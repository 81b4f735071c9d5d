// Whole-file writes and copies: the target gets all of the new bytes or keeps all of its old
// ones, and a failure says why.
#include "platform/core/FileWriter.h"

#include "platform/core/ReadableFile.h"
#include "platform/core/SystemErrors.h"
#include "support/FifoGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace bw::io;
using bw::test::FifoGuard;

namespace {

// If the file cannot be opened, "<missing>" is returned, so an absent target fails the comparison
// instead of matching empty bytes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT here returns only from the helper. The failure is still recorded for the calling
// test.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Larger than any write buffer, so a failure late in the file is a failure of a later write.
QByteArray bigBytes()
{
    QByteArray out;
    // Appends "0 1 2 …" until there are at least 200 KiB. The text changes along the file, so a
    // misplaced or repeated chunk would not compare equal.
    for (int i = 0; out.size() < 200 * 1024; ++i)
        out += QByteArray::number(i) + ' ';
    return out;
}

}  // namespace

TEST(FileWriter, FullDiskAtAnyPointKeepsTheOldBytesAndSaysWhy)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("p.kiv");
    const QByteArray old = "old bytes of the file";
    const QByteArray small = "new";
    const QByteArray big = bigBytes();
    // capacity is the number of bytes that ScopedFailingWrites lets through before writes fail
    // with ENOSPC. For the 3-byte "new", a capacity of 2 fails and a capacity of 3 succeeds. A
    // large file with room for 16 KiB fails after its first write.
    const struct
    {
        const char* name;
        QByteArray bytes;
        qint64 capacity;
        bool ok;
    } cases[] = {
        {"no room at all", small, 0, false},
        {"room for part of a small file", small, 2, false},
        {"room for exactly the file", small, small.size(), true},
        {"room for all but the last byte of a large file", big, big.size() - 1, false},
        {"room for a large file's first write only", big, 16 * 1024, false},
        {"room to spare", big, big.size() * 2, true},
    };
    // The same on a file system with unnamed temporary files and on one without.
    for (const bool named : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
            SCOPED_TRACE(c.name);
            writeRaw(target, old);
            WriteResult result;
            {
                // When emplaced, ScopedNamedTemporaryFiles makes the save take the named temporary
                // file path until the block ends.
                std::optional<ScopedNamedTemporaryFiles> fallback;
                if (named)
                    fallback.emplace();
                // Both seams end with the inner block, so the checks that follow read and list
                // files with ordinary writes.
                ScopedFailingWrites full(c.capacity);
                result = WriteFileReplacing(target, c.bytes);
            }
            EXPECT_EQ(result.ok, c.ok);
            EXPECT_EQ(readFile(target), c.ok ? c.bytes : old);
            EXPECT_EQ(result.error, c.ok ? QString() : ErrorText(ENOSPC));
            // QDir::Hidden lets a leftover dot-named temporary file show up in the list.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.kiv"});
        }
    // The seam is gone with its scope.
    EXPECT_TRUE(WriteFileReplacing(target, big));
    EXPECT_EQ(readFile(target), big);
}

TEST(FileWriter, TargetsThatCannotBeWrittenAreReported)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder.kiv");
    QDir(dir.path()).mkdir("locked");
    QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    // Root can write despite the mode bits, so the read-only case is skipped when the folder still
    // reports writable.
    const bool rootIgnoresModes = QFileInfo(dir.filePath("locked")).isWritable();
    const struct
    {
        const char* name;
        QString target;
        int reason;
    } cases[] = {
        {"a folder of that name", dir.filePath("folder.kiv"), EISDIR},
        {"a folder that does not exist", dir.filePath("no/such/p.kiv"), ENOENT},
        {"a read-only folder", dir.filePath("locked/p.kiv"), EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason == EACCES && rootIgnoresModes)
            continue;
        const WriteResult result = WriteFileReplacing(c.target, "bytes");
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, ErrorText(c.reason));
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.kiv")).isDir());
    // A failed save into the locked folder must leave nothing there.
    EXPECT_TRUE(QDir(dir.filePath("locked")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Write permission is restored so that QTemporaryDir can remove the folder.
    QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(FileWriter, ReplacingKeepsModeAndLinksAndCanBeAbandoned)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
        std::optional<ScopedNamedTemporaryFiles> fallback;
        if (named)
            fallback.emplace();
        QTemporaryDir dir;
        const QString target = dir.filePath("shared.xml");
        writeRaw(target, "old");
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        // The replacement must carry the old file's mode, not the one a freshly created file would
        // get.
        const QFile::Permissions mode = QFile::permissions(target);
        ASSERT_TRUE(WriteFileReplacing(target, "new"));
        EXPECT_EQ(QFile::permissions(target), mode);

        // What was written is stamped as the file on disk is, until the file changes.
        const WriteResult written = WriteFileReplacing(target, "stamped");
        ASSERT_TRUE(written);
        EXPECT_TRUE(written.stamp.exists);
        // The stamp returned by the write must equal both StampOf and the one ReadWholeFile
        // reports, and a write in place must change it.
        EXPECT_EQ(written.stamp, StampOf(target));
        const ReadResult read = ReadWholeFile(target);
        EXPECT_EQ(read.bytes, QByteArray("stamped"));
        EXPECT_EQ(read.stamp, written.stamp);
        writeRaw(target, "changed in place");
        EXPECT_NE(StampOf(target), written.stamp);
        ASSERT_TRUE(WriteFileReplacing(target, "new"));
        EXPECT_FALSE(StampOf(dir.filePath("none.xml")).exists);

        // A new file gets the mode the umask leaves, as any file the program creates.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        ASSERT_TRUE(WriteFileReplacing(dir.filePath("new.xml"), "new"));
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("new.xml")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        QFile::remove(dir.filePath("new.xml"));

        // A name as long as the system allows.
        const QString longName = dir.filePath(QString(251, QLatin1Char('n')) + ".xml");
        ASSERT_TRUE(WriteFileReplacing(longName, "long"));
        EXPECT_EQ(readFile(longName), QByteArray("long"));
        QFile::remove(longName);

        // A link stays a link and its file gets the bytes.
        ASSERT_TRUE(QFile::link(target, dir.filePath("link.xml")));
        ASSERT_TRUE(WriteFileReplacing(dir.filePath("link.xml"), "through the link"));
        EXPECT_TRUE(QFileInfo(dir.filePath("link.xml")).isSymLink());
        EXPECT_EQ(readFile(target), QByteArray("through the link"));

        // Abandoned between the flush and the rename: the old bytes stay, nothing is left over.
        const WriteResult abandoned = WriteFileReplacing(target, "lost", [] { return false; });
        EXPECT_FALSE(abandoned.ok);
        EXPECT_FALSE(abandoned.error.isEmpty());
        EXPECT_EQ(readFile(target), QByteArray("through the link"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  (QStringList{"link.xml", "shared.xml"}));
    }
}

TEST(FileWriter, CopiesCheckTheSourceAndEveryWrite)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("work.xml");
    const QString target = dir.filePath("out.xml");
    const QByteArray big = bigBytes();
    writeRaw(source, big);

    ASSERT_TRUE(CopyFileReplacing(source, target));
    EXPECT_EQ(readFile(target), big);

    writeRaw(target, "old");
    {
        // The limit is half the source's size, so the copy fails partway and the target must keep
        // "old".
        ScopedFailingWrites full(big.size() / 2);
        const WriteResult result = CopyFileReplacing(source, target);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, ErrorText(ENOSPC));
    }
    EXPECT_EQ(readFile(target), QByteArray("old"));

    const WriteResult missing = CopyFileReplacing(dir.filePath("gone.xml"), target);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_EQ(readFile(target), QByteArray("old"));

    // A pipe in the source's place is refused without being opened; the target stays.
    {
        const QString pipe = dir.filePath("pipe.xml");
        // FifoGuard records whether the pipe was opened. An open for reading with no writer would
        // block, so the copy must refuse the pipe from its type alone.
        FifoGuard guard(pipe);
        ASSERT_TRUE(guard.Made());
        const WriteResult refused = CopyFileReplacing(pipe, target);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, NotReadableReason(pipe));
        EXPECT_FALSE(guard.WasOpened());
        EXPECT_EQ(readFile(target), QByteArray("old"));
        ASSERT_TRUE(QFile::remove(pipe));
    }

    // A file copied onto itself is left as it is.
    EXPECT_TRUE(CopyFileReplacing(source, source));
    EXPECT_EQ(readFile(source), big);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.xml", "work.xml"}));
}

namespace {

// Whether the folder's file system can hold unnamed temporary files.
bool unnamedFilesIn(const QString& folder)
{
    // O_TMPFILE takes a folder and fails where the file system cannot hold unnamed files. The
    // killed-save test skips on such a folder.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The files a process holds open, as the system names them.
QStringList openFilesOf(pid_t pid)
{
    QStringList out;
    // Each entry under /proc/<pid>/fd is a symlink to a file the process holds. Even an unnamed
    // temporary file shows a path inside its folder, which the prefix check below relies on.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        out << QFile::symLinkTarget(fds.filePath(fd));
    return out;
}

// A device that passes half of what it is given on, then tells the parent through the pipe
// and waits to be killed.
class StallingDevice : public QIODevice
{
public:
    StallingDevice(QIODevice& inner, int signalFd) : m_inner(inner), m_signal(signalFd)
    {
        // Unbuffered mode makes each write() reach writeData directly, so the stall comes inside
        // the writer's own write.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // Half of the data reaches the real file, then stall() never returns. The -1 below is
        // never reached.
        m_inner.write(data, size / 2);
        stall(m_signal);
        return -1;
    }

private:
    QIODevice& m_inner;
    int m_signal;

public:
    // One byte on the pipe lets the parent's read return, and pause() then waits for the kill. If
    // that write fails, _exit(2) closes the pipe, so the parent reads 0 bytes and reports that the
    // save ended early.
    [[noreturn]] static void stall(int signalFd)
    {
        const char ready = 'k';
        if (::write(signalFd, &ready, 1) != 1)
            ::_exit(2);
        for (;;)
            ::pause();
    }
};

}  // namespace

TEST(FileWriter, AKilledSaveLeavesOnlyTheOldFile)
{
    QTemporaryDir dir;
    if (!unnamedFilesIn(dir.path()))
        GTEST_SKIP() << "the file system of " << dir.path().toStdString() << " has no unnamed files";
    const QString target = dir.filePath("p.kiv");
    const QByteArray old = "old bytes of the project";
    const QByteArray big = bigBytes();
    enum class KilledAt { Writing, Commit };
    // For Writing, a wrapped device stalls in the middle of the data. For Commit, no wrapper is
    // set, and the commit callback stalls after all bytes are flushed.
    for (const KilledAt at : {KilledAt::Writing, KilledAt::Commit}) {
        SCOPED_TRACE(at == KilledAt::Writing ? "killed while the bytes are written" : "killed before the rename");
        writeRaw(target, old);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The saving process: it stops at the chosen moment and waits for the kill.
            ::close(pipeFds[0]);
            const int signalFd = pipeFds[1];
            if (at == KilledAt::Writing)
                SetDeviceWrapper([signalFd](QIODevice& file) { return std::make_unique<StallingDevice>(file, signalFd); });
            // stall() is [[noreturn]], so the lambda declared as returning bool never needs a
            // return statement.
            WriteFileReplacing(target, big, [signalFd]() -> bool { StallingDevice::stall(signalFd); });
            ::_exit(3);  // never reached: the parent kills it first
        }
        ::close(pipeFds[1]);
        char ready = 0;
        // The read blocks until the child signals or its end of the pipe closes; end of file
        // leaves got at 0.
        const ssize_t got = ::read(pipeFds[0], &ready, 1);
        ::close(pipeFds[0]);
        // The save was under way: the child holds its temporary file open in the folder.
        const QStringList open = openFilesOf(child);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child is reaped before this assertion, so it does not outlive a failure.
        ASSERT_EQ(got, 1) << "the saving process ended before the moment of the kill";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_TRUE(std::any_of(open.begin(), open.end(),
                                [&](const QString& f) { return f.startsWith(QDir(dir.path()).canonicalPath()); }))
            << open.join(QLatin1Char(' ')).toStdString();

        // After the kill only the old file remains, with its old bytes. The temporary file held by
        // the child must not remain as a named entry.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"p.kiv"});
        EXPECT_EQ(readFile(target), old);
    }
}

TEST(FileWriter, ReasonsAreRussianWhateverTheSystemLanguage)
{
    // The system speaks English here.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // With the C locale, the system's messages are English, yet the reasons must still come back
    // in Russian.
    std::setlocale(LC_ALL, "C");
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder.kiv");
    const struct
    {
        const char* name;
        QString target;
        const char* reason;
    } cases[] = {
        {"a name of 256 bytes", dir.filePath(QString(252, QLatin1Char('n')) + ".kiv"), "Слишком длинное имя файла"},
        {"a folder that does not exist", dir.filePath("no/such/p.kiv"), "Нет такого файла или папки"},
        {"a folder of that name", dir.filePath("folder.kiv"), "На этом месте находится папка"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteFileReplacing(c.target, "bytes").error, QString::fromUtf8(c.reason));
        // Each of these paths as a copy source fails, and the copy reports some reason.
        EXPECT_EQ(CopyFileReplacing(c.target, dir.filePath("copy.kiv")).error.isEmpty(), false);
    }
    EXPECT_EQ(ReadWholeFile(dir.filePath("missing.kiv")).error, QStringLiteral("Нет такого файла или папки"));
    EXPECT_EQ(CopyFileReplacing(dir.filePath("missing.kiv"), dir.filePath("copy.kiv")).error,
              QStringLiteral("Нет такого файла или папки"));
    // None of the failures may leave a file behind, not even copy.kiv.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Every reason a save or a copy can meet has its Russian text; anything else keeps the
    // system's own.
    for (const int code : {ENOSPC, EDQUOT, EFBIG, EACCES, EPERM, EROFS, ENAMETOOLONG, ENOENT, ENOTDIR, EISDIR, EEXIST,
                           ELOOP, EIO, EBUSY, ETXTBSY, EMFILE, ENFILE, EXDEV, ENOMEM, EINTR, ESTALE, ENOTCONN,
                           ECONNRESET, EHOSTDOWN, ENETUNREACH, EREMOTEIO}) {
        SCOPED_TRACE(code);
        // Each listed code must have its own text, different from Qt's system text and containing
        // Cyrillic. ECHILD, which is not in the list, keeps Qt's text.
        const QString text = ErrorText(code);
        EXPECT_NE(text, qt_error_string(code));
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.script() == QChar::Script_Cyrillic; }))
            << text.toStdString();
    }
    EXPECT_EQ(ErrorText(ECHILD), qt_error_string(ECHILD));
    // The saved locale is restored so that later tests in the process see it.
    std::setlocale(LC_ALL, previous.c_str());
}
