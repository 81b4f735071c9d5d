// The built program itself, as a session runs it: a logout's SIGTERM, or the operator
// closing the window ("Проект", "Выход"), while a document converts ends the program at
// once (by that signal, or normally), and takes its converted copies and its LibreOffice
// with it. The operator is played through the X server (xdotool): the source
// menu, "Открыть источник", the file's path typed into the dialog.
#include "support/StandIns.h"

#include "converter/core/RunFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

constexpr auto kBound = std::chrono::seconds(60);  // generous: the engine's first start is slow

// Polls until done() or the bound has passed; returns done()'s last answer.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Runs xdotool; its output, trimmed, in *out. False when it failed or found nothing.
bool xdotool(const QStringList& args, QString* out = nullptr)
{
    QProcess run;
    run.start(QStringLiteral("xdotool"), args);
    if (!run.waitForFinished(10000))
    {
        run.kill();
        run.waitForFinished();
        return false;
    }
    if (out)
        *out = QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
    return run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

// The visible windows of process pid (menus among them) whose names match.
QStringList windowsOf(pid_t pid, const QString& name = {})
{
    QStringList args{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--pid"), QString::number(pid)};
    if (!name.isEmpty())
        args << QStringLiteral("--name") << name;
    QString found;
    return xdotool(args, &found) ? found.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

// The first visible window of process pid whose name matches, once there; empty if none came.
QString windowOf(pid_t pid, const QString& name)
{
    QString id;
    waitFor([&] { return !(id = windowsOf(pid, name).value(0)).isEmpty(); });
    return id;
}

struct Process
{
    pid_t pid = 0;
    pid_t parent = 0;
    QByteArray started;  // since boot, in clock ticks: with pid, this process and no later one
    QStringList arguments;
    QString pidNamespace;
};

// Every running process (zombies, which hold nothing, left out).
std::vector<Process> runningProcesses()
{
    std::vector<Process> all;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name in parentheses: state, parent, ... and the start as the 20th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 20 || fields[0] == "Z")
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        char link[64] = {};
        const QByteArray nsPath = "/proc/" + QByteArray::number(pid) + "/ns/pid";
        const ssize_t linkSize = ::readlink(nsPath.constData(), link, sizeof link - 1);
        Process process{pid, fields[1].toInt(), fields[19], {},
                        QString::fromLatin1(link, linkSize > 0 ? linkSize : 0)};
        for (const QByteArray& argument : cmdline.readAll().split('\0'))
            process.arguments << QFile::decodeName(argument);
        all.push_back(process);
    }
    return all;
}

// Asks the window to close, as a window manager does when its close button is pressed: a
// WM_DELETE_WINDOW message (xdotool has no command for it; libX11 is there with xdotool).
bool askToClose(unsigned long window)
{
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11)
        return false;
    const auto closeLibrary = qScopeGuard([&] { ::dlclose(x11); });
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SendEvent = int (*)(void*, unsigned long, int, long, void*);
    using Display = int (*)(void*);
    const auto open = reinterpret_cast<OpenDisplay>(::dlsym(x11, "XOpenDisplay"));
    const auto intern = reinterpret_cast<InternAtom>(::dlsym(x11, "XInternAtom"));
    const auto send = reinterpret_cast<SendEvent>(::dlsym(x11, "XSendEvent"));
    const auto flush = reinterpret_cast<Display>(::dlsym(x11, "XFlush"));
    const auto closeDisplay = reinterpret_cast<Display>(::dlsym(x11, "XCloseDisplay"));
    if (!open || !intern || !send || !flush || !closeDisplay)
        return false;
    void* display = open(nullptr);
    if (!display)
        return false;
    // XClientMessageEvent, within the 24 longs of an XEvent.
    struct ClientMessage
    {
        int type;
        unsigned long serial;
        int sendEvent;
        void* display;
        unsigned long window;
        unsigned long messageType;
        int format;
        long data[5];
    };
    union
    {
        ClientMessage message;
        long pad[24];
    } event{};
    event.message.type = 33;  // ClientMessage
    event.message.display = display;
    event.message.window = window;
    event.message.messageType = intern(display, "WM_PROTOCOLS", 0);
    event.message.format = 32;
    event.message.data[0] = long(intern(display, "WM_DELETE_WINDOW", 0));
    const bool sent = send(display, window, 0, 0, &event) != 0;
    flush(display);
    closeDisplay(display);
    return sent;
}

QStringList runFoldersIn(const QString& base)
{
    return QDir(base).entryList({QString::fromLatin1(bw::io::kRunFolderPrefix) + QLatin1Char('*')},
                                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString tail(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(4000)) : QString();
}

}  // namespace

enum class Ending
{
    Terminated,  // SIGTERM
    Closed,      // the window closed by its own command
};

static void EndDuringAConversion(Ending how)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server (the browser tests run under xvfb-run)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "needs xdotool (scripts/setup.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString home = dir.filePath(QStringLiteral("home"));
    for (const QString& folder : {tmp, runtime, home})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // A LibreOffice taken over by its document: its flat XML holds a start tag with 200,000
    // attributes (which would hold a parser of the program's own for minutes), and its second
    // run converts until it is ended, naming its process namespace in its output folder.
    const QString standIn = dir.filePath(QStringLiteral("bin/soffice"));
    ASSERT_TRUE(bw::test::WriteScript(
        standIn, bw::test::StandInOfficeHead() +
                     QStringLiteral("if [ $ext = fodt ]; then\n"
                                    "  { printf '<office:document><office:body><office:text><text:p';\n"
                                    "    seq 200000 | sed 's/.*/ a&=\"1\"/' | tr -d '\\n';\n"
                                    "    printf '>x</text:p></office:text></office:body></office:document>'; } > \"$out/$name.fodt\"\n"
                                    "  exit 0\n"
                                    "fi\n"
                                    "readlink /proc/self/ns/pid > \"$out/converting\"\nsleep 600\n")));
    const QString document = dir.filePath(QStringLiteral("article.rtf"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1 Confidential article}");
    }

    // Its own temporary folder (only its run folders there), settings and run-time folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")) + QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    std::vector<std::string> strings;
    for (const QString& entry : environment.toStringList())
        strings.push_back(entry.toLocal8Bit().toStdString());
    std::vector<char*> envp;
    for (std::string& entry : strings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = BW_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    const QString log = dir.filePath(QStringLiteral("program.log"));
    const int logFd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(logFd, 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(logFd);
    bool ended = false;
    int status = 0;
    const auto reap = [&](std::chrono::milliseconds bound) {
        return ended || (ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, bound));
    };
    const auto killOnFailure = qScopeGuard([&] {
        if (!reap(std::chrono::milliseconds(0)))
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    });

    // The operator: the source menu (the tab after "Проект"), its first item, the path.
    const QString window = windowOf(pid, QStringLiteral("Brindlewick"));
    ASSERT_FALSE(window.isEmpty()) << "no main window\n" << tail(log).toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
    const qsizetype shown = windowsOf(pid).size();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("space")}));
    ASSERT_TRUE(waitFor([&] { return windowsOf(pid).size() > shown; })) << "the source menu did not open";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")}));
    const QString dialog = windowOf(pid, QStringLiteral("Открыть источник"));
    ASSERT_FALSE(dialog.isEmpty()) << "the open dialog did not come\n" << tail(log).toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), document}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    // Converting: a run folder with the stand-in's output, which names the stand-in's process
    // namespace, and the stand-in running there. What runs for the conversion: the stand-in
    // and every process between it and the program (the sandbox's).
    QString sandbox;
    std::vector<Process> conversion;
    const bool converting = waitFor([&] {
        QDirIterator marks(tmp, {QStringLiteral("converting")}, QDir::Files, QDirIterator::Subdirectories);
        if (!marks.hasNext())
            return false;
        QFile mark(marks.next());
        if (!mark.open(QIODevice::ReadOnly) || (sandbox = QString::fromLatin1(mark.readAll()).trimmed()).isEmpty())
            return false;
        const std::vector<Process> all = runningProcesses();
        conversion.clear();
        for (const Process& process : all)
        {
            if (process.pidNamespace != sandbox)
                continue;
            for (pid_t up = process.pid; up != pid && up > 1;)
            {
                const auto it = std::find_if(all.begin(), all.end(), [&](const Process& p) { return p.pid == up; });
                if (it == all.end())
                    break;
                conversion.push_back(*it);
                up = it->parent;
            }
        }
        return !conversion.empty();
    });
    ASSERT_TRUE(converting) << "no conversion under way; run folders: " << runFoldersIn(tmp).join(' ').toStdString()
                            << "\n" << tail(log).toStdString();
    ASSERT_EQ(runFoldersIn(tmp).size(), 1);

    if (how == Ending::Terminated)
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
    else
    {
        // As a window manager asks a window to close. (Looked for again: the window is made
        // anew when it first shows a page.)
        const QString shownNow = windowOf(pid, QStringLiteral("Brindlewick"));
        ASSERT_FALSE(shownNow.isEmpty());
        ASSERT_TRUE(askToClose(shownNow.toULong())) << "cannot reach the X server";
    }
    ASSERT_TRUE(reap(std::chrono::seconds(30))) << "the program did not end\n" << tail(log).toStdString();
    if (how == Ending::Terminated)
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(runFoldersIn(tmp).isEmpty()) << runFoldersIn(tmp).join(' ').toStdString();
    // Nothing of the conversion runs on: not the stand-in, nor anything it started, nor the
    // sandbox around it.
    QStringList left;
    const bool allGone = waitFor(
        [&] {
            left.clear();
            for (const Process& process : runningProcesses())
            {
                const bool ran = std::any_of(conversion.begin(), conversion.end(), [&](const Process& p) {
                    return p.pid == process.pid && p.started == process.started;
                });
                if (ran || process.pidNamespace == sandbox)
                    left << process.arguments.join(' ');
            }
            return left.isEmpty();
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(allGone) << left.join('\n').toStdString();
}

TEST(Program, TerminationDuringAConversionLeavesNoRunFolderAndNoLibreOffice)
{
    EndDuringAConversion(Ending::Terminated);
}

TEST(Program, ClosingTheWindowDuringAConversionEndsAtOnceWithNoRunFolderLeft)
{
    EndDuringAConversion(Ending::Closed);
}
