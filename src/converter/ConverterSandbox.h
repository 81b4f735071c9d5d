// The sandbox every LibreOffice run of the converter goes through (bubblewrap): new
// namespaces of every kind, so no network at all, and of the file system only the system
// folders LibreOffice needs, what it is to read of the document's folder (read only), and
// the output and profile folders; of memory to write into, one bounded /tmp. What the
// sandbox gets of the program's environment, the check that it can be made on this machine
// (with the messages saying why not), and the rules of what a document's folder shows
// (opened and checked once, then bound by descriptor for every run): all here.
// DocConverter runs LibreOffice in it.
#pragma once

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace bw {

class ConverterSandbox
{
    Q_DECLARE_TR_FUNCTIONS(ConverterSandbox)
public:
    // All that the sandbox may write into memory (its own /tmp, LibreOffice's temporary
    // files while it converts) holds this much at most; its root and /dev are read-only.
    // (The output and profile folders, bound writable, are the disk's.)
    static constexpr qint64 kMemoryBytes = qint64(1) << 30;

    // The folders of PATH where programs are looked for: its absolute ones only (see
    // bw::proc::SearchPath): a "bwrap" in a document's folder, reached through a "." on
    // PATH, would run outside the sandbox.
    static QStringList searchPath();
    // A program of that name in searchPath(), or "".
    static QString findOnSearchPath(const QString& name);
    // bubblewrap found on the search path ("bwrap"), or "".
    static QString findProgram();
    // The library loaded into LibreOffice so that opening a named pipe never waits (see
    // src/converter/pipeguard): beside the program, or "" when it is not there.
    static QString findPipeGuard();

    // The conversion's rewriting step (src/converter/rewrite): beside the program, or "" when
    // it is not there.
    static QString findRewriter();

    // What bwrap and everything in the sandbox get of the program's environment: the search
    // path (as searchPath() has it), the language, locale and time zone, with the character
    // set of the program's own locale (UTF-8, as Qt reads file names).
    static QProcessEnvironment environment();

    // The sandbox check: the same confinement around a program that does nothing.
    static QStringList probeArguments();
    // Why the check failed, in words for the operator; "" when it ran.
    static QString probeVerdict(const QString& program, bool ran, const QString& output);
    // The check did not end within ms.
    static QString probeTimedOut(const QString& program, int ms);
    // No bubblewrap to run.
    static QString missing();
    // A sandbox program that worked is remembered for the process; one that did not is
    // checked again at the next conversion, so a repair needs no restart.
    static void rememberWorking(const QString& program);
    static bool knownWorking(const QString& program);

    ConverterSandbox() = default;
    ~ConverterSandbox() { close(); }
    ConverterSandbox(const ConverterSandbox&) = delete;
    ConverterSandbox& operator=(const ConverterSandbox&) = delete;

    // Opens what of the document's folder the sandbox shows, and checks what it opened: all
    // of the folder, or for a folder that many programs share the document and its own
    // picture folder only. What is opened stays open until close() (or the next open) and
    // is bound by its descriptor, so every run sees what was checked, even when a link
    // takes its place meanwhile. source: the document's path, links followed; outDir and
    // profileDir: the run's own folders, links followed. Returns the paths shown; none,
    // with the reason in error, when the folder cannot be opened or changed meanwhile.
    QStringList openDocumentView(const QString& source, const QString& outDir, const QString& profileDir,
                                 QString* error);
    void close();

    // The bound of all it may write into memory; kMemoryBytes unless set (tests make it small).
    void setMemoryBytes(qint64 bytes) { m_memoryBytes = bytes; }

    // bwrap's arguments up to the command it runs: the confinement of one LibreOffice run. A
    // path of readOnly that the document's view holds open is bound by its descriptor.
    QStringList confinement(const QStringList& readOnly, const QStringList& writable, const QString& home,
                            const QString& preload = {}) const;
    // bwrap's arguments for the rewriting step, up to and with the program it runs (the
    // step's own arguments follow): the system's /usr (its libraries), the program bound
    // read-only at a fixed path, and of ours the output folder alone, writable, where it
    // starts. No /tmp, no /etc but the loader's cache, no document.
    static QStringList rewriteConfinement(const QString& outDir, const QString& rewriter);
    // The descriptors confinement() names for readOnly, which bwrap must be given.
    QList<int> descriptors(const QStringList& readOnly) const;

private:
    struct Held
    {
        QString path;
        int fd;
    };
    int heldDescriptor(const QString& path) const;

    qint64 m_memoryBytes = kMemoryBytes;
    QList<Held> m_held;
};

}  // namespace bw
