// Run folders: a run's converted copies go with the run, whether it ends, is terminated or
// is killed (then the next start removes them), and never anyone else's.
#include "platform/core/RunFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace bw::io;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList runFoldersIn(const QString& base)
{
    return QDir(base).entryList({QString::fromLatin1(kRunFolderPrefix) + QLatin1Char('*')},
                                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Reads what a child wrote into the pipe until it closed its end.
QByteArray readAll(int fd)
{
    QByteArray out;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, got);
    return out;
}

// Another run of the program: a process that makes a run folder with a converted page in
// it. A dead run then ends at once, as a killed one does (no clean-up of its own); a live
// one holds its folder until release() is called.
class OtherRun
{
public:
    OtherRun(const QString& base, bool live)
    {
        int pathPipe[2];
        int holdPipe[2];
        if (::pipe2(pathPipe, O_CLOEXEC) != 0 || ::pipe2(holdPipe, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(pathPipe[0]);
            ::close(holdPipe[1]);
            RunFolder folder(base);
            if (!folder.isValid() || !QDir().mkdir(folder.filePath(QStringLiteral("doc-1"))))
                ::_exit(2);
            QFile page(folder.filePath(QStringLiteral("doc-1/page.html")));
            if (!page.open(QIODevice::WriteOnly) || page.write("confidential") < 0 || !page.flush())
                ::_exit(2);
            page.close();
            const QByteArray path = QFile::encodeName(folder.path());
            if (::write(pathPipe[1], path.constData(), path.size()) != path.size())
                ::_exit(2);
            ::close(pathPipe[1]);
            if (live)
            {
                char byte = 0;
                [[maybe_unused]] const ssize_t got = ::read(holdPipe[0], &byte, 1);  // EOF on release
            }
            ::_exit(0);  // no destructor runs: the folder stays, its lock goes with the process
        }
        ::close(pathPipe[1]);
        ::close(holdPipe[0]);
        if (m_pid > 0)
            m_path = QFile::decodeName(readAll(pathPipe[0]));
        ::close(pathPipe[0]);
        m_hold = holdPipe[1];
        if (!live)
            release();
    }
    ~OtherRun() { release(); }

    QString path() const { return m_path; }

    // Lets the run end; returns once it has.
    void release()
    {
        if (m_hold >= 0)
            ::close(m_hold);
        m_hold = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_hold = -1;
    QString m_path;
};

void setModified(const QString& path, std::chrono::hours ago)
{
    const time_t when = ::time(nullptr) - std::chrono::duration_cast<std::chrono::seconds>(ago).count();
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

}  // namespace

TEST(RunFolders, AFolderIsPrivateLockedAndGoesWithItsRun)
{
    QTemporaryDir base;
    QString path;
    {
        RunFolder folder(base.path());
        ASSERT_TRUE(folder.isValid());
        path = folder.path();
        EXPECT_EQ(QFileInfo(path).fileName().left(int(sizeof kRunFolderPrefix) - 1), QLatin1String(kRunFolderPrefix));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);

        // Held: another open file description cannot take the lock, and no program the
        // editor starts inherits the descriptor that holds it.
        const QByteArray lockPath = QFile::encodeName(folder.filePath(QLatin1String(kRunLockName)));
        const int probe = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
        ::close(probe);
        int holders = 0;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        {
            if (fd.symLinkTarget() != QFile::decodeName(lockPath))
                continue;
            ++holders;
            EXPECT_TRUE(::fcntl(fd.fileName().toInt(), F_GETFD) & FD_CLOEXEC);
        }
        EXPECT_EQ(holders, 1);

        QDir(path).mkpath(QStringLiteral("lo-profile/user/config"));
        writeFile(folder.filePath(QStringLiteral("lo-profile/user/config/x.xcu")), "x");
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(runFoldersIn(base.path()).isEmpty());
}

TEST(RunFolders, CleanUpAtStartRemovesDeadRunsAndKeepsLiveOnes)
{
    QTemporaryDir base;
    OtherRun dead(base.path(), false);
    OtherRun live(base.path(), true);
    RunFolder own(base.path());
    ASSERT_FALSE(dead.path().isEmpty());
    ASSERT_FALSE(live.path().isEmpty());
    ASSERT_TRUE(own.isValid());
    ASSERT_TRUE(QFileInfo::exists(dead.path() + QStringLiteral("/doc-1/page.html")));

    EXPECT_EQ(RemoveDeadRunFolders(base.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(dead.path()));
    EXPECT_TRUE(QFileInfo::exists(live.path() + QStringLiteral("/doc-1/page.html")));
    EXPECT_TRUE(QFileInfo::exists(own.filePath(QLatin1String(kRunLockName))));

    // Once the other run has ended (killed, its folder left), the next start removes it.
    live.release();
    EXPECT_EQ(RemoveDeadRunFolders(base.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(live.path()));
    EXPECT_EQ(runFoldersIn(base.path()), QStringList{QFileInfo(own.path()).fileName()});
}

TEST(RunFolders, CleanUpNeverFollowsALink)
{
    QTemporaryDir base;
    QTemporaryDir elsewhere;
    // Looks like a dead run's folder, but is reached only through links.
    writeFile(elsewhere.filePath(QLatin1String(kRunLockName)), "");
    writeFile(elsewhere.filePath(QStringLiteral("keep.txt")), "not ours to remove");
    const QString link = base.filePath(QLatin1String(kRunFolderPrefix) + QStringLiteral("x"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    const QString file = base.filePath(QLatin1String(kRunFolderPrefix) + QStringLiteral("file"));
    writeFile(file, "a file, no folder");

    // A dead run's folder with links out of it: the links go, never what they point to.
    OtherRun dead(base.path(), false);
    ASSERT_FALSE(dead.path().isEmpty());
    ASSERT_TRUE(QFile::link(elsewhere.path(), dead.path() + QStringLiteral("/doc-1/folder-link")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("keep.txt")), dead.path() + QStringLiteral("/file-link")));

    EXPECT_EQ(RemoveDeadRunFolders(base.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(dead.path()));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("keep.txt"), QLatin1String(kRunLockName)}));
}

TEST(RunFolders, ALocklessFolderGoesOnlyWhenLongUnchanged)
{
    QTemporaryDir base;
    const auto make = [&](const QString& name, std::chrono::hours folderAge, std::chrono::hours entryAge) {
        const QString path = base.filePath(QLatin1String(kRunFolderPrefix) + name);
        ASSERT_TRUE(QDir().mkdir(path));
        writeFile(path + QStringLiteral("/page.html"), "converted");
        setModified(path + QStringLiteral("/page.html"), entryAge);
        setModified(path, folderAge);
    };
    const auto longAgo = kOrphanAge + std::chrono::hours(1);
    const auto lately = std::chrono::hours(0);
    make(QStringLiteral("old"), longAgo, longAgo);
    make(QStringLiteral("fresh"), lately, lately);      // a run being made, or of an older version
    make(QStringLiteral("written"), longAgo, lately);   // its run wrote into it lately
    make(QStringLiteral("entered"), lately, longAgo);   // its run added or removed an entry lately

    EXPECT_EQ(RemoveDeadRunFolders(base.path()), 1);
    const QString prefix = QLatin1String(kRunFolderPrefix);
    EXPECT_EQ(runFoldersIn(base.path()),
              (QStringList{prefix + QStringLiteral("entered"), prefix + QStringLiteral("fresh"),
                           prefix + QStringLiteral("written")}));
}

TEST(RunFolders, AnotherUsersFolderIsLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    QTemporaryDir base;
    OtherRun dead(base.path(), false);
    ASSERT_FALSE(dead.path().isEmpty());
    ASSERT_EQ(::chown(QFile::encodeName(dead.path()).constData(), 65534, 65534), 0);

    EXPECT_EQ(RemoveDeadRunFolders(base.path()), 0);
    EXPECT_TRUE(QFileInfo::exists(dead.path() + QStringLiteral("/doc-1/page.html")));
}

// The program on SIGTERM (a logout): the conversion stops, the folders go, and then the
// process ends by the signal, as it would have without the handler.
TEST(RunFolders, TerminationRemovesTheRunsFoldersThenEndsByTheSignal)
{
    QTemporaryDir base;
    const QString stopped = base.filePath(QStringLiteral("stopped"));
    int readyPipe[2];
    ASSERT_EQ(::pipe2(readyPipe, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(readyPipe[0]);
        RunFolder first(base.path());
        RunFolder second(base.path());
        if (!first.isValid() || !second.isValid() || !InstallRunFolderSignalHandlers())
            ::_exit(2);
        QDir(first.path()).mkpath(QStringLiteral("doc-1"));
        QFile page(first.filePath(QStringLiteral("doc-1/page.html")));
        if (!page.open(QIODevice::WriteOnly) || page.write("confidential") < 0)
            ::_exit(2);
        page.close();
        // Stands in for the conversion: it must stop while its folder is still there.
        const QString firstPath = first.path();
        first.setBeforeForcedRemoval([&] {
            QFile mark(stopped);
            if (mark.open(QIODevice::WriteOnly))
                mark.write(QFileInfo::exists(firstPath) ? "before removal" : "after removal");
        });
        // Only a safety net, should the signal never be handled: ending normally fails the test.
        QTimer::singleShot(60000, [] { QCoreApplication::exit(); });
        QTimer::singleShot(0, [&] {
            const char byte = 'r';
            if (::write(readyPipe[1], &byte, 1) != 1)
                ::_exit(2);
        });
        QCoreApplication::exec();
        ::_exit(3);
    }
    ::close(readyPipe[1]);
    char byte = 0;
    const ssize_t got = ::read(readyPipe[0], &byte, 1);
    ::close(readyPipe[0]);
    if (got == 1)
        ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child ended before its event loop ran, status " << status;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_TRUE(runFoldersIn(base.path()).isEmpty()) << runFoldersIn(base.path()).join(' ').toStdString();
    QFile mark(stopped);
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    EXPECT_EQ(mark.readAll(), "before removal");
}

// Whether sig waits to be delivered to process pid (pending for a thread or the process).
bool signalPending(pid_t pid, int sig)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const quint64 bit = quint64(1) << (sig - 1);
    for (const QByteArray& line : status.readAll().split('\n'))
    {
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
        {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            if (ok && (mask & bit))
                return true;
        }
    }
    return false;
}

// A program whose window is busy (or hung) cannot clean up at once: a second termination
// signal ends it then and there, as the signal would have without the handler.
TEST(RunFolders, ASecondTerminationEndsABusyProgramAtOnce)
{
    QTemporaryDir base;
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(ready[0]);
        RunFolder folder(base.path());
        if (!folder.isValid() || !InstallRunFolderSignalHandlers())
            ::_exit(2);
        ::alarm(30);  // only a safety net: ending by it fails the test
        const char byte = 'r';
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(2);
        for (;;)  // never back to the event loop
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1 && byte == 'r';
    ::close(ready[0]);
    bool firstTaken = false;
    if (started)
    {
        ::kill(child, SIGTERM);
        // The second only once the first was delivered: two pending at once are one.
        for (int i = 0; i < 2000 && !(firstTaken = !signalPending(child, SIGTERM)); ++i)
            ::usleep(5000);
        ::kill(child, SIGTERM);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started && firstTaken) << "status " << status;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}
