// Whole-file writes and copies: the target gets all of the new bytes or keeps all of its old
// ones, and a failure says why.
#include "platform/core/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace bw::io;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(target, old);
        WriteResult result;
        {
            ScopedFailingWrites full(c.capacity);
            result = WriteFileReplacing(target, c.bytes);
        }
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(readFile(target), c.ok ? c.bytes : old);
        EXPECT_EQ(result.error, c.ok ? QString() : qt_error_string(ENOSPC));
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
        EXPECT_EQ(result.error, qt_error_string(c.reason));
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.kiv")).isDir());
    EXPECT_TRUE(QDir(dir.filePath("locked")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(FileWriter, ReplacingKeepsModeAndLinksAndCanBeAbandoned)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("shared.xml");
    writeRaw(target, "old");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QFile::Permissions mode = QFile::permissions(target);
    ASSERT_TRUE(WriteFileReplacing(target, "new"));
    EXPECT_EQ(QFile::permissions(target), mode);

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
        ScopedFailingWrites full(big.size() / 2);
        const WriteResult result = CopyFileReplacing(source, target);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, qt_error_string(ENOSPC));
    }
    EXPECT_EQ(readFile(target), QByteArray("old"));

    const WriteResult missing = CopyFileReplacing(dir.filePath("gone.xml"), target);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_EQ(readFile(target), QByteArray("old"));

    // A file copied onto itself is left as it is.
    EXPECT_TRUE(CopyFileReplacing(source, source));
    EXPECT_EQ(readFile(source), big);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.xml", "work.xml"}));
}
