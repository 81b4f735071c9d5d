#include "converter/core/RunFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace bw::io {

namespace {

// The name the lock file has until it is locked: a clean-up that meets a folder holding
// only this one takes it for a fresh lockless folder and leaves it alone.
constexpr char kNewLockName[] = "run.lock.new";

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<RunFolder*>& registry()
{
    static std::vector<RunFolder*> folders;
    return folders;
}

void unregister(RunFolder* folder)
{
    const std::lock_guard lock(registryMutex());
    auto& folders = registry();
    folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
}

bool isRegistered(RunFolder* folder)
{
    const std::lock_guard lock(registryMutex());
    const auto& folders = registry();
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

std::vector<std::string> entryNames(int dirFd)
{
    std::vector<std::string> names;
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir)
    {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// How many folder names a level of the removal keeps at once; a folder holding more is
// read again once these are gone.
constexpr std::size_t kPendingPerLevel = 1024;
// How often a removal starts over from its top after a folder it was in moved away.
constexpr int kMaxRestarts = 64;

// A folder of a tree being removed: what is known of it while the walk is in it or below.
struct Level
{
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<std::string> pending;  // folders in it still to be emptied
    std::string entered;               // the one the walk is in now
    std::set<std::string> failed;      // entries that would not go
    bool readAgain = true;             // something changed since it was last read
};

bool sameFolder(const struct stat& st, const Level& level)
{
    return st.st_dev == level.dev && st.st_ino == level.ino;
}

// A folder of this user that the walk could not read or change: given its owner's rights.
void allowOwner(int fd, const struct stat& st)
{
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IRWXU) == S_IRWXU)
        return;
    // Opened as a path only, the folder itself (never through a link) is reached by its
    // descriptor's name.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    ::chmod(self.c_str(), (st.st_mode & 07777) | S_IRWXU);
}

enum class Entered { Opened, Gone, Failed };

// Opens the folder name in parentFd to go into it: never through a link (a link there is
// removed as a link), never into another file system (a mount point is left as it is).
Entered enterFolder(int parentFd, const std::string& name, dev_t dev, int* fd, struct stat* st)
{
    const int pathFd = ::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pathFd < 0)
    {
        if (errno == ENOENT)
            return Entered::Gone;
        if (errno != ENOTDIR && errno != ELOOP)
            return Entered::Failed;
        // No folder any more: a link or a file in its place goes as such.
        return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT ? Entered::Gone : Entered::Failed;
    }
    if (::fstat(pathFd, st) != 0 || !S_ISDIR(st->st_mode) || st->st_dev != dev)
    {
        ::close(pathFd);
        return Entered::Failed;
    }
    allowOwner(pathFd, *st);
    *fd = ::openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(pathFd);
    return *fd >= 0 ? Entered::Opened : Entered::Failed;
}

// Reads the folder dirFd once: every entry that is no folder goes, and so does every empty
// folder; the others wait in level.pending to be emptied first. keep (a name, or null) is
// left where it is.
bool readLevel(int dirFd, Level& level, const char* keep)
{
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir)
    {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool ok = true;
    const auto fail = [&](const char* name) {
        level.failed.insert(name);
        ok = false;
    };
    while (const dirent* entry = ::readdir(dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || (keep && std::strcmp(name, keep) == 0) ||
            level.failed.count(name))
            continue;
        if (entry->d_type != DT_DIR)
        {
            if (::unlinkat(dirFd, name, 0) == 0)
            {
                level.readAgain = true;
                continue;
            }
            if (errno == ENOENT)
                continue;
            if (errno != EISDIR)
            {
                fail(name);
                continue;
            }
        }
        if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0)
        {
            level.readAgain = true;
            continue;
        }
        if (errno == ENOENT)
            continue;
        if (errno == ENOTEMPTY || errno == EEXIST)
        {
            // A full list is taken up again by a later reading.
            if (level.pending.size() < kPendingPerLevel)
                level.pending.emplace_back(name);
            level.readAgain = true;
            continue;
        }
        if (errno == ENOTDIR && (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT))
        {
            level.readAgain = true;  // no folder any more
            continue;
        }
        fail(name);  // a mount point, or an entry that is not ours to remove
    }
    ::closedir(dir);
    return ok;
}

// Empties the open folder topFd, whatever depth its tree has: the walk holds a descriptor
// for the folder it is in only, going down by name (never through a link, never into
// another file system) and back up through "..", which must be the folder it came from;
// a folder moved away meanwhile starts the walk over from the top, and what was moved
// stays where it went. keep, a name directly in topFd (or null), is left. False when
// anything else is left.
bool emptyFolder(int topFd, const char* keep)
{
    struct stat st {};
    if (::fstat(topFd, &st) != 0)
        return false;
    allowOwner(topFd, st);
    std::vector<Level> levels(1);
    levels[0].dev = st.st_dev;
    levels[0].ino = st.st_ino;
    int fd = ::fcntl(topFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = true;
    int restarts = 0;
    for (;;)
    {
        Level& level = levels.back();
        if (!level.pending.empty())
        {
            std::string name = std::move(level.pending.back());
            level.pending.pop_back();
            int childFd = -1;
            switch (enterFolder(fd, name, level.dev, &childFd, &st))
            {
            case Entered::Gone:
                break;
            case Entered::Failed:
                level.failed.insert(name);
                ok = false;
                break;
            case Entered::Opened:
                level.entered = std::move(name);
                ::close(fd);
                fd = childFd;
                levels.emplace_back();
                levels.back().dev = st.st_dev;
                levels.back().ino = st.st_ino;
                break;
            }
            continue;
        }
        if (level.readAgain)
        {
            level.readAgain = false;
            ok = readLevel(fd, level, levels.size() == 1 ? keep : nullptr) && ok;
            continue;
        }
        if (levels.size() == 1)
            break;
        // Emptied: back up to the folder it was entered from, and remove it there.
        const int parentFd = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = -1;
        levels.pop_back();
        Level& parent = levels.back();
        if (parentFd < 0 || ::fstat(parentFd, &st) != 0 || !sameFolder(st, parent))
        {
            if (parentFd >= 0)
                ::close(parentFd);
            if (++restarts > kMaxRestarts || (fd = ::fcntl(topFd, F_DUPFD_CLOEXEC, 0)) < 0)
                return false;
            levels.resize(1);
            levels[0].pending.clear();
            levels[0].readAgain = true;
            continue;
        }
        fd = parentFd;
        if (::unlinkat(fd, parent.entered.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        {
            parent.failed.insert(parent.entered);
            ok = false;
        }
    }
    ::close(fd);
    return ok && levels[0].failed.empty();
}

// Removes the run folder name in parentFd and everything in it. Its lock file goes last,
// once nothing else is left: until then the folder is seen as a run's, and a removal
// that cannot finish leaves it so, for the next start to try again once the lock is free.
// expected, when given, is the folder this must be (a run's own, as it was made).
bool removeRunFolderAt(int parentFd, const char* name, const struct stat* expected = nullptr)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && (!expected || (st.st_dev == expected->st_dev && st.st_ino == expected->st_ino));
    ok = ok && emptyFolder(fd, kRunLockName);
    ok = ok && (::unlinkat(fd, kRunLockName, 0) == 0 || errno == ENOENT);
    ::close(fd);
    return ok && (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Splits a path into its folder, opened, and its last name.
int openParent(const QString& path, QByteArray* name)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return -1;
    *name = QFile::encodeName(path.mid(slash + 1));
    const QByteArray parent = QFile::encodeName(slash == 0 ? QStringLiteral("/") : path.left(slash));
    return ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool isOlderThanOrphanAge(const struct timespec& modified)
{
    const auto age = std::chrono::system_clock::now() -
                     std::chrono::system_clock::time_point(std::chrono::seconds(modified.tv_sec));
    return age >= kOrphanAge;
}

// Whether a folder with no lock file has stood unchanged long enough to be an orphan.
bool isStaleLockless(int dirFd)
{
    struct stat st {};
    if (::fstat(dirFd, &st) != 0 || !isOlderThanOrphanAge(st.st_mtim))
        return false;
    for (const std::string& name : entryNames(dirFd))
    {
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !isOlderThanOrphanAge(st.st_mtim))
            return false;
    }
    return true;
}

// Looks at one entry of the temporary folder; removes it when it is a dead run's folder.
bool removeIfDead(int tempFd, const char* name)
{
    // Never through a link, never a file: a real folder, opened, then checked as opened.
    const int dirFd = ::openat(tempFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    struct stat st {};
    if (::fstat(dirFd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    {
        ::close(dirFd);
        return false;
    }
    const struct stat folder = st;
    bool dead = false;
    const int lockFd = ::openat(dirFd, kRunLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lockFd >= 0)
    {
        // The lock held while the folder goes: a run starting a clean-up of its own meanwhile
        // cannot have it either, and leaves the folder to this one.
        dead = ::fstat(lockFd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
    }
    else if (errno == ENOENT)
    {
        dead = isStaleLockless(dirFd);
    }
    ::close(dirFd);
    const bool removed = dead && removeRunFolderAt(tempFd, name, &folder);
    if (lockFd >= 0)
        ::close(lockFd);
    return removed;
}

int g_signalPipe[2] = {-1, -1};

volatile sig_atomic_t g_signalPending = 0;

extern "C" void onTerminationSignal(int sig)
{
    // A second one while the first still waits for the GUI thread (busy, or hung) ends the
    // process at once, as the signal would have without us.
    if (g_signalPending)
    {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    g_signalPending = 1;
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void endBySignal(int sig)
{
    RemoveAllRunFolders();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

}  // namespace

RunFolder::RunFolder(const QString& tempPath)
{
    // Qt names no temporary folder ("") when TMPDIR names none that exists: the folder would
    // go into the root (or a relative one into wherever the program stands), where no clean-up
    // at start looks.
    if (!tempPath.startsWith(QLatin1Char('/')))
        return;
    QByteArray path = QFile::encodeName(tempPath + QLatin1Char('/') + QLatin1String(kRunFolderPrefix) +
                                        QLatin1String("XXXXXX"));
    if (!::mkdtemp(path.data()))  // mode 0700
        return;
    const int dirFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int lockFd = -1;
    if (dirFd >= 0)
    {
        // Locked before it gets its name, so no clean-up ever sees this run's lock free.
        lockFd = ::openat(dirFd, kNewLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lockFd >= 0 && (::flock(lockFd, LOCK_EX | LOCK_NB) != 0 ||
                            ::renameat(dirFd, kNewLockName, dirFd, kRunLockName) != 0))
        {
            ::close(lockFd);
            lockFd = -1;
        }
        if (lockFd < 0)
            emptyFolder(dirFd, nullptr);
        struct stat st {};
        if (lockFd >= 0 && ::fstat(dirFd, &st) == 0)
        {
            m_dev = st.st_dev;
            m_ino = st.st_ino;
        }
        ::close(dirFd);
    }
    if (lockFd < 0)
    {
        ::rmdir(path.constData());
        return;
    }
    m_path = QFile::decodeName(path);
    m_lockFd = lockFd;
    const std::lock_guard lock(registryMutex());
    registry().push_back(this);
}

RunFolder::~RunFolder()
{
    remove();
}

bool RunFolder::remove()
{
    if (m_lockFd < 0)
        return true;
    unregister(this);
    QByteArray name;
    const int parentFd = openParent(m_path, &name);
    struct stat made {};
    made.st_dev = static_cast<dev_t>(m_dev);
    made.st_ino = static_cast<ino_t>(m_ino);
    const bool ok = parentFd >= 0 && removeRunFolderAt(parentFd, name.constData(), &made);
    if (parentFd >= 0)
        ::close(parentFd);
    // Unlocked only now that it is gone: until then no clean-up may take it for dead. One
    // that could not go keeps its lock file, so the next start takes it for a dead run's.
    ::close(m_lockFd);
    m_lockFd = -1;
    return ok;
}

bool RemoveFolder(const QString& path)
{
    QByteArray name;
    const int parentFd = openParent(path, &name);
    if (parentFd < 0)
        return errno == ENOENT;
    const bool ok = removeRunFolderAt(parentFd, name.constData());
    ::close(parentFd);
    return ok;
}

int RemoveDeadRunFolders(const QString& tempPath)
{
    const int tempFd = ::open(QFile::encodeName(tempPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return 0;
    int removed = 0;
    for (const std::string& name : entryNames(tempFd))
    {
        if (name.starts_with(kRunFolderPrefix) && removeIfDead(tempFd, name.c_str()))
            ++removed;
    }
    ::close(tempFd);
    return removed;
}

void RemoveAllRunFolders()
{
    std::vector<RunFolder*> folders;
    {
        const std::lock_guard lock(registryMutex());
        folders = registry();
    }
    // A stop may end other owners' work too; each folder is looked up again before use.
    for (RunFolder* folder : folders)
    {
        if (isRegistered(folder) && folder->m_stop)
            folder->m_stop();
    }
    for (RunFolder* folder : folders)
    {
        if (isRegistered(folder))
            folder->remove();
    }
}

bool InstallRunFolderSignalHandlers()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte = 0;
        if (::read(g_signalPipe[0], &byte, 1) == 1)
            endBySignal(byte);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT})
    {
        // A signal ignored at start (nohup, a background job) stays ignored.
        struct sigaction previous {};
        if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &action, nullptr);
    }
    return true;
}

}  // namespace bw::io
