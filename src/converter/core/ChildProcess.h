// Programs the editor starts (bubblewrap and LibreOffice in it, the sandbox check, the
// desktop's opener for a link or the help file) get standard input, output and error and
// nothing else. Qt's launcher closes nothing in the child, and the program holds much a
// stranger must not have: the web engine's sockets to its helper processes, its shared
// memory, watches, lock files. Every descriptor above standard error is marked
// close-on-exec in the child, just before the program runs; only those named on purpose
// (bubblewrap's folders to bind, opened and checked here) pass besides.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>

class QProcess;

namespace bw::proc {

// How KeepOnlyStandardStreams finds the descriptors: the kernel's close_range where it
// has one, else the listing of /proc/self/fd, else every number below the process's limit.
enum class Sweep { Best, Listing, EveryNumber };

// Marks every descriptor above 2 close-on-exec, except those in passed, which lose the mark
// and so pass to the program under their numbers. Async-signal-safe and allocates
// nothing: meant for the child between fork and exec.
void KeepOnlyStandardStreams(Sweep sweep = Sweep::Best, std::span<const int> passed = {}) noexcept;

// The process's child starts with standard streams only, and the descriptors in passed
// (open in this process, close-on-exec or not) under their own numbers; then more runs (in
// the child: async-signal-safe calls only, such as setpgid).
void PassStandardStreamsOnly(QProcess& process, std::function<void()> more = {}, const QList<int>& passed = {});

// The folders of PATH where programs are looked for: its absolute ones only. A relative
// one ("." or "bin", or an empty entry) names a folder by where the program was started,
// which may be a document's folder that anyone could have filled: a "bwrap" or "xdg-open"
// lying there would run in place of the system's. With PATH unset, /usr/local/bin,
// /usr/bin and /bin.
QStringList SearchPath();
// A program of that name in SearchPath(), or "".
QString FindOnSearchPath(const QString& name);

// Starts program (a path, or a name looked up by FindOnSearchPath) with args, detached: a session of
// its own, standard input from /dev/null, standard output and error the program's, no
// other descriptor, never waited for by the editor. False, with the reason in error,
// when it could not be run.
bool StartDetached(const QString& program, const QStringList& args, QString* error = nullptr);

// Hands a file's path or an address to the desktop's opener (xdg-open), detached as above.
bool OpenInDesktop(const QString& target, QString* error = nullptr);

}  // namespace bw::proc
