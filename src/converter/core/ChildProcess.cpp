/*
 * Between fork and exec, marks every descriptor above standard error close-on-exec: by close_range
 * where the kernel has it, else by listing /proc/self/fd, else by trying every number below the
 * open-file limit; descriptors named as passed then lose the mark. PassStandardStreamsOnly hooks
 * that sweep into a QProcess child, and StartDetached applies it after its own double fork.
 * Program lookups use only the absolute folders of PATH.
 */
#include "converter/core/ChildProcess.h"

#include "platform/core/SystemErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to execve, so a detached program gets the editor's own environment.
extern char** environ;

namespace {

#ifndef CLOSE_RANGE_CLOEXEC
// Used only when the headers lack the close_range flag, so the sweep still compiles and asks for
// marking, not closing.
constexpr unsigned kCloseRangeCloexec = 1U << 2;
#else
constexpr unsigned kCloseRangeCloexec = CLOSE_RANGE_CLOEXEC;
#endif

// A number that is not open fails F_GETFD and is left alone; one already marked costs no second
// call.
void markCloseOnExec(int fd) noexcept
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC))
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// The kernel's record of a directory entry, as getdents64 writes it.
struct DirEntry64
{
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Uses raw getdents64 instead of readdir, so nothing is allocated in the child. Returns false only
// when the listing cannot be opened, letting the caller fall back.
bool sweepByListing() noexcept
{
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    alignas(8) char buffer[4096];
    for (;;)
    {
        const long got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const DirEntry64*>(buffer + at);
            int fd = 0;
            // "." and ".." fail the digit test and are skipped. The fd < 100000000 bound stops fd
            // * 10 from overflowing int: "17" gives 1, then 17.
            bool number = entry->name[0] != '\0';
            for (const char* c = entry->name; *c && number; ++c)
            {
                number = *c >= '0' && *c <= '9' && fd < 100000000;
                fd = fd * 10 + (*c - '0');
            }
            // The listing's own descriptor is closed below and needs no mark.
            if (number && fd > 2 && fd != dir)
                markCloseOnExec(fd);
            at += entry->reclen;
        }
    }
    ::close(dir);
    return true;
}

void sweepEveryNumber() noexcept
{
    rlimit limit{};
    // Used when the limit cannot be read or is unlimited. The cap at 1 << 20 bounds the worst case
    // to about a million fcntl calls.
    long last = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        last = static_cast<long>(limit.rlim_cur);
    if (last > (1L << 20))
        last = 1L << 20;
    for (long fd = 3; fd < last; ++fd)
        markCloseOnExec(static_cast<int>(fd));
}

}  // namespace

namespace bw::proc {

void KeepOnlyStandardStreams(Sweep sweep, std::span<const int> passed) noexcept
{
    // errno is restored because the fcntl calls on closed numbers overwrite it.
    const int saved = errno;
    bool swept = false;
    if (sweep == Sweep::Best)
    {
#ifdef SYS_close_range
        // On success this one call marks 3 up to the highest number. On failure, Best continues as
        // Listing.
        swept = ::syscall(SYS_close_range, 3U, ~0U, kCloseRangeCloexec) == 0;
#endif
        sweep = Sweep::Listing;
    }
    // Listing falls back to every number when /proc cannot be read. EveryNumber goes there
    // directly.
    if (!swept && (sweep != Sweep::Listing || !sweepByListing()))
        sweepEveryNumber();
    for (const int fd : passed)
    {
        // Descriptors 0 to 2 stay open anyway. A passed number that is not open gives -1 and is
        // skipped.
        const int flags = fd > 2 ? ::fcntl(fd, F_GETFD) : -1;
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    errno = saved;
}

void PassStandardStreamsOnly(QProcess& process, std::function<void()> more, const QList<int>& passed)
{
    // Copied before the fork: the child allocates nothing.
    std::vector<int> kept(passed.begin(), passed.end());
    process.setChildProcessModifier([more = std::move(more), kept = std::move(kept)] {
        KeepOnlyStandardStreams(Sweep::Best, kept);
        if (more)
            more();
    });
}

QStringList SearchPath()
{
    // PATH set but holding no absolute folder gives an empty list, and FindOnSearchPath then finds
    // nothing.
    if (!qEnvironmentVariableIsSet("PATH"))
        return {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
    QStringList folders;
    for (const QString& folder : qEnvironmentVariable("PATH").split(QLatin1Char(':')))
    {
        if (folder.startsWith(QLatin1Char('/')))
            folders << folder;
    }
    return folders;
}

QString FindOnSearchPath(const QString& name)
{
    const QStringList folders = SearchPath();
    // (No folders at all: Qt's own search would take PATH whole.)
    return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(name, folders);
}

bool StartDetached(const QString& program, const QStringList& args, QString* error)
{
    const auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString path = program.contains(QLatin1Char('/')) ? program : FindOnSearchPath(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable() || QFileInfo(path).isDir())
        return failed(QStringLiteral("Программа не найдена: ") + program);

    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(path));
    for (const QString& arg : args)
        words.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The write end is close-on-exec: a successful execve closes it, so the parent reads end of
    // file, while a failed one sends its errno.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return failed(bw::io::ErrorText(errno));
    const pid_t middle = ::fork();
    if (middle < 0)
    {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        return failed(bw::io::ErrorText(code));
    }
    if (middle == 0)
    {
        // The middle process only starts the program and ends, so the program is nobody's
        // child here and needs no waiting for.
        ::setsid();
        const pid_t child = ::fork();
        if (child != 0)
            ::_exit(child < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        KeepOnlyStandardStreams();
        ::execve(argv[0], argv.data(), environ);
        const int code = errno;
        [[maybe_unused]] const ssize_t sent = ::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR)
    {
    }
    int code = 0;
    ssize_t got;
    while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR)
    {
    }
    ::close(report[0]);
    // A whole int means execve failed. This is checked before the middle's exit status, which
    // reports only its fork.
    if (got == static_cast<ssize_t>(sizeof code))
        return failed(bw::io::ErrorText(code));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failed(QStringLiteral("Не удалось запустить программу ") + path);
    return true;
}

bool OpenInDesktop(const QString& target, QString* error)
{
    return StartDetached(QStringLiteral("xdg-open"), {target}, error);
}

}  // namespace bw::proc
