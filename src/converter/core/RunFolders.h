// Private folders of a run: the converted copies of documents and LibreOffice's profile.
// What they hold may be confidential, so none of them outlives the run that made it.
//
// A run folder is "brindlewick-web-XXXXXX" under the temporary folder, mode 0700. It holds a
// lock file ("run.lock") that its process keeps locked (flock, exclusive) for as long as the
// folder lives; the descriptor is close-on-exec, so no program the editor starts holds the
// lock on. The folder goes with its RunFolder; on SIGTERM, SIGHUP and SIGINT (a logout, a
// closed terminal) the handlers remove every folder of the process before it ends as the
// signal would. A run killed outright (SIGKILL, a crash) leaves its folder, and the next
// start removes it: its lock is free, since the kernel drops a lock with its last descriptor.
//
// A folder with no lock file (one an older version left, or one whose making was cut short
// before its lock file was there) cannot tell whether its run still lives. It is removed
// only when neither it nor any entry directly in it has changed for twelve hours
// (kOrphanAge): a run being made has a fresh folder, and any run that converts writes new
// entries into its folder's top level.
//
// Only real folders (never a link to one) owned by this user are looked at, and removal
// never follows a link: a link inside a folder is removed, not what it points to. Removal
// takes a folder of any depth with a few descriptors (it walks down by name and back up
// through "..", checked to be the folder it came from) and stays on the folder's file
// system. The lock file goes last, once nothing else is left: a removal that cannot finish
// leaves the folder locked by its run, so that the next start tries again.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace bw::io {

inline constexpr char kRunFolderPrefix[] = "brindlewick-web-";
inline constexpr char kRunLockName[] = "run.lock";
inline constexpr std::chrono::hours kOrphanAge{12};

class RunFolder
{
public:
    // Makes a new run folder under tempPath, an absolute path; isValid() says whether that
    // worked (never for an empty or relative tempPath).
    explicit RunFolder(const QString& tempPath);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // False when the folder could not be made or has been removed.
    bool isValid() const { return m_lockFd >= 0; }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

    // What must stop before a signal's clean-up removes the folder (whatever still writes
    // into it, such as a conversion). Runs on the GUI thread.
    void setBeforeForcedRemoval(std::function<void()> stop) { m_stop = std::move(stop); }

    // Removes the folder and everything in it, then gives up the lock. Returns false when
    // something could not be removed: the folder then keeps its lock file, which the next
    // start finds free (the folder is no longer this run's either way).
    bool remove();

private:
    friend void RemoveAllRunFolders();

    QString m_path;
    int m_lockFd = -1;
    std::uint64_t m_dev = 0;  // the folder as made: removal touches no other
    std::uint64_t m_ino = 0;
    std::function<void()> m_stop;
};

// Removes the folder at path (never a link) and everything in it, whatever its depth, as a
// run folder goes: no link followed, no other file system entered. True when it is gone (or
// was not there).
bool RemoveFolder(const QString& path);

// The clean-up at start: removes under tempPath every run folder whose run has ended
// (its lock can be had), and lockless folders older than kOrphanAge. Another user's
// folders, a running copy's and links are left alone. Returns how many were removed.
int RemoveDeadRunFolders(const QString& tempPath);

// What SIGTERM, SIGHUP and SIGINT do before the process ends: runs each live folder's
// stop, then removes the folder. The process goes on; tests call this directly.
void RemoveAllRunFolders();

// Installs the handlers for SIGTERM, SIGHUP and SIGINT: the handler only writes the
// signal's number into a pipe; on the GUI thread RemoveAllRunFolders runs, then the signal
// is raised again with its default action, so the process ends as the signal would have
// ended it. Needs the application object; for the program only, not for tests.
bool InstallRunFolderSignalHandlers();

}  // namespace bw::io
