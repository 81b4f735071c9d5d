/*
 * Tests two path checks of bw::io. NotReadableReason returns an empty string for a regular file
 * this process can read, and a reason text for anything else. LiesWithin tells whether a path lies
 * strictly below a folder. The first test builds a temporary folder holding a regular file, a file
 * with no rights, a named pipe, links and a subfolder, then matches each path's reason against an
 * expected fragment. The second test runs a table of folder and path pairs.
 */
#include "platform/core/ReadableFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using bw::io::NotReadableReason;

// Only a regular file this process may read passes; everything else is refused with a
// reason, by its status alone (a pipe is never opened, so the check itself cannot block).
TEST(ReadableFile, OnlyRegularReadableFilesPass)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void, and this lambda returns the created file's path.
    const auto write = [&](const char* name) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1 x}");
        return file.fileName();
    };
    const QString regular = write("article.rtf");
    const QString locked = write("locked.rtf");
    // An empty permission set takes every right away, so opening the file for reading should fail
    // for an ordinary user.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // With rights that read every file (root) the locked file is readable after all.
    const bool lockedReadable = QFile(locked).open(QIODevice::ReadOnly);
    const QString fifo = dir.filePath(QStringLiteral("pipe.rtf"));
    // The pipe gets a name ending in .rtf, like the folder and the links, so the file extension
    // cannot decide the outcome; only the file's status can.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(regular, dir.filePath(QStringLiteral("link.rtf"))));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath(QStringLiteral("link-to-pipe.rtf"))));
    // The target gone.rtf is never created, so this link dangles, and gone.rtf itself also serves
    // as the missing-file case.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.rtf")), dir.filePath(QStringLiteral("dangling.rtf"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.rtf")));

    // An empty reason means the call must return an empty string; otherwise the reason must
    // contain that fragment. The 256-character name is one byte past the usual 255-byte limit on a
    // file name.
    struct Case { const char* name; QString path; const char* reason; } cases[] = {
        {"a regular file", regular, ""},
        {"a link to a regular file", dir.filePath(QStringLiteral("link.rtf")), ""},
        {"a named pipe", fifo, "не обычный файл"},
        {"a link to a named pipe", dir.filePath(QStringLiteral("link-to-pipe.rtf")), "не обычный файл"},
        {"a character device", QStringLiteral("/dev/null"), "не обычный файл"},
        {"a folder", dir.filePath(QStringLiteral("folder.rtf")), "папка"},
        {"a missing file", dir.filePath(QStringLiteral("gone.rtf")), "Нет такого файла"},
        {"a name of 256 bytes", dir.filePath(QString(256, QLatin1Char('n'))), "Слишком длинное имя"},
        {"a link to a missing file", dir.filePath(QStringLiteral("dangling.rtf")), "которого нет"},
        {"no name", QString(), "не задано"},
        {"a file without read rights", locked, lockedReadable ? "" : "Нет прав доступа"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString reason = NotReadableReason(c.path);
        if (*c.reason == 0)
            EXPECT_EQ(reason, QString());
        else
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
    }
}

// The own-folder rule of pages from files, on paths whose links are already followed.
TEST(ReadableFile, LiesWithinHoldsAFolderAndWhatIsBelowIt)
{
    // A path equal to the folder, with or without a trailing slash, is not within it. A sibling
    // sharing the prefix, such as issue2 beside issue, is not within either. An empty or relative
    // folder holds nothing.
    struct Case { const char* folder; const char* path; bool within; } cases[] = {
        {"/home/op/issue", "/home/op/issue/own.png", true},
        {"/home/op/issue/", "/home/op/issue/pics/own.png", true},
        {"/home/op/issue", "/home/op/issue2/other.png", false},
        {"/home/op/issue", "/home/op/secret.png", false},
        {"/home/op/issue", "/home/op/issue", false},
        {"/home/op/issue", "/home/op/issue/", false},
        {"/", "/page.css", true},
        {"/", "/etc/passwd", false},
        {"/", "/", false},
        {"", "/page.css", false},
        {"relative", "relative/x.png", false},
        {"/home/op/issue", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bw::io::LiesWithin(QString::fromUtf8(c.folder), QString::fromUtf8(c.path)), c.within)
            << c.folder << " " << c.path;
}
