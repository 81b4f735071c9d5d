// Run folders: a run's converted copies go with the run, whether it ends, is terminated or
// is killed (then the next start removes them), and never anyone else's.
#include "converter/core/RunFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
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

// Qt's temporary folder is "" when TMPDIR names a folder that does not exist: no run folder
// is made then, not in the root (as root could) nor where the program stands.
TEST(RunFolders, NoFolderIsMadeWithoutAnAbsoluteTemporaryFolder)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QStringList inRoot = runFoldersIn(QStringLiteral("/"));
    for (const QString& tempPath : {QString(), QStringLiteral("."), QStringLiteral("tmp")})
    {
        SCOPED_TRACE(tempPath.toStdString());
        QDir(base.path()).mkpath(QStringLiteral("tmp"));
        RunFolder folder(tempPath);
        EXPECT_FALSE(folder.isValid());
        EXPECT_EQ(runFoldersIn(QStringLiteral("/")), inRoot);
        EXPECT_TRUE(runFoldersIn(base.path()).isEmpty());
        EXPECT_TRUE(runFoldersIn(base.filePath(QStringLiteral("tmp"))).isEmpty());
    }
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

    // One folder of a run (a conversion's profile) goes the same way; a link named in its
    // place is not followed.
    const QString profile = base.filePath(QStringLiteral("lo-profile-1"));
    ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/user/deep")));
    writeFile(profile + QStringLiteral("/user/deep/settings.xcu"), "x");
    ASSERT_TRUE(QFile::link(elsewhere.path(), profile + QStringLiteral("/user/folder-link")));
    EXPECT_TRUE(RemoveFolder(profile));
    EXPECT_FALSE(QFileInfo::exists(profile));
    EXPECT_FALSE(RemoveFolder(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(RemoveFolder(base.filePath(QStringLiteral("never-there"))));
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

namespace {

bool writeAt(int dirFd, const char* name)
{
    const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && ::write(fd, "converted", 9) == 9;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Makes depth nested folders "d" in the folder top, deeper than any path may name, so each
// is made and opened relative to the one above; a converted page in every hundredth and in
// the last; at(fd, level) adds more in each. False when something could not be made.
bool makeChain(const QString& top, int depth, const std::function<bool(int, int)>& at = {})
{
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0;
    for (int level = 1; ok && level <= depth; ++level)
    {
        const int next = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
        ok = fd >= 0 && ((level % 100 != 0 && level != depth) || writeAt(fd, "page.html")) && (!at || at(fd, level));
    }
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// What a removal must leave alone: a folder outside with a file and a folder in it.
struct Outside
{
    Outside()
    {
        writeFile(dir.filePath(QStringLiteral("keep.txt")), "not ours to remove");
        QDir(dir.path()).mkdir(QStringLiteral("keep-dir"));
        writeFile(dir.filePath(QStringLiteral("keep-dir/keep.txt")), "not ours either");
    }
    // Links to it, put where a converter could leave them.
    bool linkFrom(int dirFd) const
    {
        return ::symlinkat(QFile::encodeName(dir.path()).constData(), dirFd, "folder-link") == 0 &&
               ::symlinkat(QFile::encodeName(dir.filePath(QStringLiteral("keep.txt"))).constData(), dirFd,
                           "file-link") == 0;
    }
    // Everything in it, relative and sorted, one line.
    std::string contents() const
    {
        QStringList all;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(dir.path()).relativeFilePath(it.next());
        all.sort();
        return all.join(QLatin1Char(' ')).toStdString();
    }
    static constexpr char kUntouched[] = "keep-dir keep-dir/keep.txt keep.txt";

    QTemporaryDir dir;
};

// Runs body in a child process and returns its exit status (-1 if it did not exit).
int inChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// Whatever a converter leaves in its folder goes with the run: folders nested deeper than
// the process may hold descriptors (or a path may name) as much as anything, at the run's
// end and at the next start; links in them go as links, what they point to stays.
TEST(RunFolders, FoldersOfAnyDepthGoUnderALowDescriptorLimit)
{
    constexpr int kDepth = 3000;
    constexpr rlim_t kDescriptors = 64;
    QTemporaryDir base;
    Outside outside;
    const auto fill = [&](int fd, int level) {
        if (level == 10)  // more folders side by side than a level of the removal lists at once
        {
            bool made = true;
            for (int i = 0; made && i < 1500; ++i)
            {
                const std::string name = "w" + std::to_string(i);
                const int wide =
                    ::mkdirat(fd, name.c_str(), 0700) == 0 ? ::openat(fd, name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
                made = wide >= 0 && writeAt(wide, "page.html");
                if (wide >= 0)
                    ::close(wide);
            }
            return made;
        }
        if (level == kDepth / 3)
            return ::mkfifoat(fd, "pipe", 0600) == 0;
        if (level == kDepth / 2)
            return outside.linkFrom(fd);
        if (level == kDepth - 10)  // a folder its owner may not even read, not empty
        {
            const int locked = ::mkdirat(fd, "locked", 0700) == 0 ? ::openat(fd, "locked", O_RDONLY | O_CLOEXEC) : -1;
            const bool made = locked >= 0 && writeAt(locked, "page.html") && ::fchmod(locked, 0) == 0;
            if (locked >= 0)
                ::close(locked);
            return made;
        }
        return true;
    };
    OtherRun dead(base.path(), false);
    ASSERT_FALSE(dead.path().isEmpty());
    ASSERT_TRUE(makeChain(dead.path() + QStringLiteral("/doc-1"), kDepth, fill));

    // 1 the limit, 2 a folder or chain not made, 3 the dead run's not removed, 4 the own not.
    const int status = inChild([&] {
        const struct rlimit limit {kDescriptors, kDescriptors};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 1;
        RunFolder own(base.path());
        if (!own.isValid() || !makeChain(own.path(), kDepth, fill))
            return 2;
        if (RemoveDeadRunFolders(base.path()) != 1)
            return 3;
        return own.remove() ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(runFoldersIn(base.path()).isEmpty()) << runFoldersIn(base.path()).join(' ').toStdString();
    EXPECT_EQ(outside.contents(), Outside::kUntouched);
}

// A folder that moves out of the run folder while its removal is inside it (a converter's
// lingering process, another user's trick) does not lead the removal out: going back up it
// finds a folder it did not come from, and starts over from the top, where a link now
// stands in the moved folder's place and goes as a link.
TEST(RunFolders, AFolderMovedAwayDuringRemovalLeadsItNowhere)
{
    QTemporaryDir base;
    Outside outside;
    int pathPipe[2];
    int goPipe[2];
    ASSERT_EQ(::pipe2(pathPipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(goPipe, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Held stopped, the child may be sent SIGHUP by the kernel should its process group
        // be orphaned meanwhile (a test runner's group); that is not the removal's doing.
        ::signal(SIGHUP, SIG_IGN);
        ::close(pathPipe[0]);
        ::close(goPipe[1]);
        // run/a/moved/d/d/d/d/d, the last one holding many pages, which keep the removal there.
        RunFolder own(base.path());
        if (!own.isValid() || !QDir(own.path()).mkpath(QStringLiteral("a/moved")) ||
            !makeChain(own.filePath(QStringLiteral("a/moved")), 5, [](int fd, int level) {
                bool ok = true;
                for (int i = 0; ok && level == 5 && i < 20000; ++i)
                    ok = writeAt(fd, ("p" + std::to_string(i)).c_str());
                return ok;
            }))
            ::_exit(2);
        const QByteArray path = QFile::encodeName(own.path());
        char byte = 0;
        if (::write(pathPipe[1], path.constData(), path.size()) != path.size() || ::close(pathPipe[1]) != 0 ||
            ::read(goPipe[0], &byte, 1) != 1)
            ::_exit(2);
        ::_exit(own.remove() ? 0 : 3);
    }
    ::close(pathPipe[1]);
    ::close(goPipe[0]);
    const QString run = QFile::decodeName(readAll(pathPipe[0]));
    ::close(pathPipe[0]);
    const QString bottom = run + QStringLiteral("/a/moved/d/d/d/d/d");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    const bool watching =
        !run.isEmpty() && watch >= 0 && ::inotify_add_watch(watch, QFile::encodeName(bottom).constData(), IN_DELETE) >= 0;
    // Once the removal has begun at the bottom, it is held there while the folder moves.
    char events[4096];
    const bool started = watching && ::write(goPipe[1], "g", 1) == 1 && ::read(watch, events, sizeof events) > 0;
    const bool held = started && ::kill(child, SIGSTOP) == 0 && ::waitpid(child, nullptr, WUNTRACED) == child;
    const QString movedTo = outside.dir.filePath(QStringLiteral("moved"));
    const bool moved = held && QDir(bottom).entryList(QDir::Files).size() > 1 &&
                       ::rename(QFile::encodeName(run + QStringLiteral("/a/moved")).constData(),
                                QFile::encodeName(movedTo).constData()) == 0 &&
                       QFile::link(outside.dir.path(), run + QStringLiteral("/a/moved"));
    if (held)
        ::kill(child, SIGCONT);
    ::close(goPipe[1]);
    if (watch >= 0)
        ::close(watch);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(moved) << "the folder was not moved while the removal was in it; status " << status;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(runFoldersIn(base.path()).isEmpty()) << runFoldersIn(base.path()).join(' ').toStdString();
    // What moved out stays out (emptied, as the removal had it open); the rest is untouched.
    EXPECT_EQ(outside.contents(), "keep-dir keep-dir/keep.txt keep.txt moved");
}

namespace {

// The names of the entries deleted from the folder watched by watch, in order.
QStringList deletedNames(int watch)
{
    QStringList names;
    alignas(struct inotify_event) char buffer[64 * 1024];
    ssize_t got = 0;
    while ((got = ::read(watch, buffer, sizeof buffer)) > 0)
    {
        for (ssize_t at = 0; at < got;)
        {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if ((event->mask & IN_DELETE) && event->len > 0)
                names << QFile::decodeName(event->name);
            at += ssize_t(sizeof(struct inotify_event)) + event->len;
        }
    }
    return names;
}

// Gives the folder entries around its lock file: converted documents, a profile.
void fillRunFolder(const QString& path)
{
    for (int i = 0; i < 20; ++i)
    {
        writeFile(path + QStringLiteral("/page-%1.html").arg(i), "converted");
        QDir(path).mkpath(QStringLiteral("doc-%1/pictures").arg(i));
        writeFile(path + QStringLiteral("/doc-%1/pictures/p.png").arg(i), "picture");
    }
}

}  // namespace

// The lock file goes last: until the folder is empty it stays a run's folder (never one
// without a lock, which the next start would leave for twelve hours), at the run's end and
// at the next start alike.
TEST(RunFolders, TheLockFileGoesLast)
{
    for (const bool ownRun : {true, false})
    {
        SCOPED_TRACE(ownRun ? "the run's own folder" : "a dead run's folder, at the next start");
        QTemporaryDir base;
        std::optional<RunFolder> own;
        std::optional<OtherRun> dead;
        QString path;
        if (ownRun)
            path = own.emplace(base.path()).path();
        else
            path = dead.emplace(base.path(), false).path();
        ASSERT_FALSE(path.isEmpty());
        fillRunFolder(path);
        QStringList before = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_DELETE), 0);

        if (ownRun)
            EXPECT_TRUE(own->remove());
        else
            EXPECT_EQ(RemoveDeadRunFolders(base.path()), 1);
        QStringList deleted = deletedNames(watch);
        ::close(watch);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(deleted.value(deleted.size() - 1), QLatin1String(kRunLockName)) << deleted.join(' ').toStdString();
        deleted.sort();
        before.sort();
        EXPECT_EQ(deleted.join(' ').toStdString(), before.join(' ').toStdString());
    }
}

// A removal that cannot finish (here a file system mounted inside, which only its mount's
// owner can take away) leaves the lock file, so the folder is still seen as a run's: once
// that run has ended, the next start removes the rest.
TEST(RunFolders, ARemovalThatCannotFinishKeepsTheLockFile)
{
    QTemporaryDir base;
    OtherRun dead(base.path(), false);
    ASSERT_FALSE(dead.path().isEmpty());
    fillRunFolder(dead.path());
    QString ownPath;
    int pathPipe[2];
    ASSERT_EQ(::pipe2(pathPipe, O_CLOEXEC), 0);

    // 77 no namespaces to mount in; 2 not made; 3 the dead run's folder went or lost its
    // lock; 4 the own folder likewise; 5 what could go did not.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const int status = inChild([&] {
        ::close(pathPipe[0]);
        const auto writeProc = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeProc("/proc/self/setgroups", "deny") ||
            !writeProc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !writeProc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return 77;
        RunFolder own(base.path());
        if (!own.isValid())
            return 2;
        fillRunFolder(own.path());
        const QByteArray path = QFile::encodeName(own.path());
        if (::write(pathPipe[1], path.constData(), path.size()) != path.size())
            return 2;
        ::close(pathPipe[1]);
        for (const QString& folder : {dead.path(), own.path()})
        {
            const QByteArray mountPoint = QFile::encodeName(folder + QStringLiteral("/doc-3/mounted"));
            if (::mkdir(mountPoint.constData(), 0700) != 0 ||
                ::mount("none", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
                return 77;
            writeFile(QFile::decodeName(mountPoint) + QStringLiteral("/kept.html"), "converted");
        }
        const auto onlyWhatCannotGo = [](const QString& folder) {
            QStringList left;
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                left << QDir(folder).relativeFilePath(it.next());
            left.sort();
            return left == QStringList{QStringLiteral("doc-3"), QStringLiteral("doc-3/mounted"),
                                       QStringLiteral("doc-3/mounted/kept.html"), QLatin1String(kRunLockName)};
        };
        if (RemoveDeadRunFolders(base.path()) != 0 || !onlyWhatCannotGo(dead.path()))
            return 3;
        if (own.remove() || !onlyWhatCannotGo(own.path()))
            return 4;
        return 0;
    });
    ::close(pathPipe[1]);
    ownPath = QFile::decodeName(readAll(pathPipe[0]));
    ::close(pathPipe[0]);
    if (status == 77)
        GTEST_SKIP() << "no user and mount namespaces here to mount a file system inside a run folder";
    ASSERT_EQ(status, 0);

    // The next start, where the mount is not: both runs have ended, and their folders go.
    ASSERT_FALSE(ownPath.isEmpty());
    EXPECT_EQ(RemoveDeadRunFolders(base.path()), 2);
    EXPECT_TRUE(runFoldersIn(base.path()).isEmpty()) << runFoldersIn(base.path()).join(' ').toStdString();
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
