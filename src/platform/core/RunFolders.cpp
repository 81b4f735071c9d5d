#include "platform/core/RunFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <mutex>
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
    const int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir)
    {
        ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool removeTreeAt(int parentFd, const char* name);

// Removes what the open folder dirFd holds. An entry that unlinkat refuses as a folder is
// opened (never through a link) and emptied in turn; a link is removed as a link.
bool removeContents(int dirFd)
{
    bool ok = true;
    for (const std::string& name : entryNames(dirFd))
    {
        if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno == EISDIR || errno == EPERM)
            ok = removeTreeAt(dirFd, name.c_str()) && ok;
        else
            ok = false;
    }
    return ok;
}

bool removeTreeAt(int parentFd, const char* name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return true;
        if (errno != ENOTDIR && errno != ELOOP)
            return false;
        return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
    }
    // A folder made read-only inside ours would keep its entries.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, st.st_mode | S_IRWXU);
    bool ok = removeContents(fd);
    ::close(fd);
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        ok = false;
    return ok;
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
    bool removed = false;
    if (dead)
    {
        removeContents(dirFd);
        removed = ::unlinkat(tempFd, name, AT_REMOVEDIR) == 0;
    }
    if (lockFd >= 0)
        ::close(lockFd);
    ::close(dirFd);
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
            removeContents(dirFd);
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
    const bool ok = parentFd >= 0 && removeTreeAt(parentFd, name.constData());
    if (parentFd >= 0)
        ::close(parentFd);
    // Unlocked only now that it is gone: until then no clean-up may take it for dead.
    ::close(m_lockFd);
    m_lockFd = -1;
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
