#include "platform/DocConverter.h"

#include "platform/core/ChildProcess.h"
#include "platform/core/ReadableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QUrl>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

// What the worker shares with its converter: the converter lets go of it when cancelled or
// destroyed, and the worker reports only to a converter that still holds it.
struct DocConverter::Job
{
    QMutex mutex;
    DocConverter* owner = nullptr;
    std::atomic<bool> stop = false;
};

DocConverter::DocConverter(QObject* parent)
    : QObject(parent), m_program(findOffice()), m_sandbox(findSandbox()), m_pipeGuard(findPipeGuard())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocConverter::timedOut);
}

DocConverter::~DocConverter()
{
    cancel();
}

QString DocConverter::findOffice()
{
    for (const char* name : {"soffice", "libreoffice"})
    {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString DocConverter::findSandbox()
{
    return QStandardPaths::findExecutable(QStringLiteral("bwrap"));
}

QString DocConverter::findPipeGuard()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/libbrindlewick-pipeguard.so");
    return QFileInfo(path).isFile() ? path : QString();
}

namespace {

QMutex knownMutex;
QSet<QString> knownWorkingSandboxes;

}  // namespace

bool DocConverter::knownWorking(const QString& program)
{
    const QMutexLocker lock(&knownMutex);
    return knownWorkingSandboxes.contains(program);
}

void DocConverter::rememberWorking(const QString& program)
{
    const QMutexLocker lock(&knownMutex);
    knownWorkingSandboxes.insert(program);
}

QString DocConverter::sandboxMissing()
{
    return tr("Документ нельзя преобразовать безопасно: не найдена программа bubblewrap (bwrap), в песочнице "
              "которой LibreOffice не достаёт ни до сети, ни до других папок; без неё документ не "
              "преобразуется. Установите пакет bubblewrap.");
}

QProcessEnvironment DocConverter::sandboxEnvironment()
{
    // bwrap passes its environment on, and inside the sandbox it is process 1, whose own
    // environment anything there can read: both get the program's search path and language
    // only, none of the session's addresses, names or keys.
    const QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment kept;
    for (const QString& name : all.keys())
    {
        if (name == QLatin1String("PATH") || name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") ||
            name == QLatin1String("TZ") || name.startsWith(QLatin1String("LC_")))
            kept.insert(name, all.value(name));
    }
    return kept;
}

QStringList DocConverter::probeArguments()
{
    return confinement({}, {}, QStringLiteral("/")) << QStringLiteral("true");
}

QString DocConverter::probeVerdict(const QString& program, bool ran, const QString& output)
{
    if (ran)
        return {};
    // bwrap's own last word says why ("No permissions to create new namespace", "setting
    // up uid map: Permission denied"...).
    QString reason = output.trimmed().section(QLatin1Char('\n'), -1).trimmed();
    if (reason.isEmpty())
        reason = tr("причина не сообщена");
    return tr("Документ нельзя преобразовать безопасно: программа bubblewrap (%1) не может создать песочницу, "
              "в которой LibreOffice не достаёт ни до сети, ни до других папок: «%2». Обычно это значит, что "
              "в системе запрещены пространства имён пользователей (user namespaces): администратору стоит "
              "проверить параметры ядра user.max_user_namespaces и kernel.unprivileged_userns_clone и правила "
              "модуля безопасности (AppArmor, SELinux) для bwrap. Без песочницы документ не преобразуется.")
        .arg(program, reason);
}

QStringList DocConverter::confinement(const QStringList& readOnly, const QStringList& writable, const QString& home,
                                      const QString& preload)
{
    // New namespaces of every kind (no network: not even the loopback of the machine), a
    // session of its own (no terminal to write into), killed when this process goes.
    QStringList args = {
        QStringLiteral("--unshare-all"),
        QStringLiteral("--die-with-parent"),
        QStringLiteral("--new-session"),
        QStringLiteral("--ro-bind"), QStringLiteral("/usr"), QStringLiteral("/usr"),
    };
    // /bin, /lib and the like: links into /usr where the system has them so, folders
    // otherwise.
    for (const char* name : {"bin", "sbin", "lib", "lib32", "lib64", "libx32"})
    {
        const QString path = QLatin1Char('/') + QLatin1String(name);
        const QFileInfo info(path);
        if (info.isSymLink())
            args << QStringLiteral("--symlink") << info.symLinkTarget() << path;
        else if (info.isDir())
            args << QStringLiteral("--ro-bind") << path << path;
    }
    // Of /etc only what LibreOffice reads: its own settings, the font configuration, the
    // loader's cache, the user and time-zone tables.
    for (const char* path : {"/etc/libreoffice", "/etc/fonts", "/etc/ld.so.cache", "/etc/ld.so.conf",
                             "/etc/ld.so.conf.d", "/etc/nsswitch.conf", "/etc/passwd", "/etc/group",
                             "/etc/localtime", "/etc/papersize", "/etc/alternatives"})
        args << QStringLiteral("--ro-bind-try") << QLatin1String(path) << QLatin1String(path);
    // Debian keeps parts of LibreOffice's installation and the font cache under /var.
    for (const char* path : {"/var/lib/libreoffice", "/var/cache/fontconfig"})
        args << QStringLiteral("--ro-bind-try") << QLatin1String(path) << QLatin1String(path);
    // The sandbox's /tmp lives in memory: bounded, so that a LibreOffice taken over by a
    // document cannot fill the machine's memory with it until the time limit.
    args << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev") << QStringLiteral("/dev")
         << QStringLiteral("--size") << QString::number(kSandboxTmpBytes) << QStringLiteral("--tmpfs")
         << QStringLiteral("/tmp");
    // After /tmp: the folders named may lie in it. The sandbox's own /tmp stays its own
    // (and writable): a document lying in /tmp itself comes alone (see documentView).
    for (const QString& path : readOnly)
        args << QStringLiteral("--ro-bind") << path << path;
    for (const QString& path : writable)
        args << QStringLiteral("--bind") << path << path;
    // Opening a named pipe waits for its other end: a document naming one of its folder
    // would keep LibreOffice waiting until the time limit. The guard makes such an open
    // fail at once, wherever the pipe lies.
    // (At a path of its own inside: the loader takes blanks and colons in a path for
    // separators.)
    if (!preload.isEmpty())
    {
        const QString inside = QStringLiteral("/run/brindlewick/pipeguard.so");
        args << QStringLiteral("--ro-bind") << preload << inside << QStringLiteral("--setenv")
             << QStringLiteral("LD_PRELOAD") << inside;
    }
    args << QStringLiteral("--setenv") << QStringLiteral("HOME") << home << QStringLiteral("--setenv")
         << QStringLiteral("TMPDIR") << QStringLiteral("/tmp");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XAUTHORITY"})
        args << QStringLiteral("--unsetenv") << QLatin1String(name);
    args << QStringLiteral("--chdir") << home << QStringLiteral("--");
    return args;
}

void DocConverter::start(const QString& sourcePath, const QString& outDir, const QString& profileDir)
{
    cancel();
    ++m_run;
    m_source = sourcePath;
    m_outDir = outDir;
    m_profileDir = profileDir;

    const QString program = QFileInfo(m_program).isAbsolute()
                                ? m_program
                                : QStandardPaths::findExecutable(m_program);
    if (m_program.isEmpty() || !QFileInfo(program).isExecutable())
    {
        fail(tr("LibreOffice не найден: для показа документов Word и RTF нужна программа soffice."));
        return;
    }
    m_programPath = QFileInfo(program).canonicalFilePath();
    const QFileInfo sandbox(m_sandbox);
    if (m_sandbox.isEmpty() || !sandbox.isAbsolute() || !sandbox.isExecutable() || sandbox.isDir())
    {
        fail(sandboxMissing());
        return;
    }
    m_sandboxPath = sandbox.absoluteFilePath();
    // One time limit for the check and both runs.
    m_timer.start(m_timeoutMs);
    if (knownWorking(m_sandboxPath))
    {
        convert();
        return;
    }
    // The sandbox is tried in the background as well: the window never waits for it.
    m_stage = Stage::Probe;
    runProcess(m_sandboxPath, probeArguments());
}

namespace {

// Whether folder lies in /run (or /var/run) or in the session's run-time folder.
bool runTimeFolder(const QString& folder)
{
    QStringList roots = {QStringLiteral("/run"), QFileInfo(QStringLiteral("/var/run")).canonicalFilePath()};
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty())
        roots << QFileInfo(session).canonicalFilePath();
    for (const QString& root : roots)
    {
        if (!root.isEmpty() && root != QLatin1String("/") && (folder == root || bw::io::LiesWithin(root, folder)))
            return true;
    }
    return false;
}

}  // namespace

QStringList DocConverter::documentView(const QString& source) const
{
    const QString folder = QFileInfo(source).path();
    // A folder that many programs share: the temporary folders (sticky and writable by
    // all), the root, one that holds our own output or profile folder, and the run-time
    // folders (/run, the session's XDG_RUNTIME_DIR), whose sockets lead to the session's
    // bus, display and agents even through a read-only mount. The sandbox sees
    // the document there, and the folder of pictures a web page saved beside it has, not
    // every other program's files; nor does the document's folder hide the sandbox's own
    // temporary folder.
    struct stat st;
    const bool sticky = ::stat(QFile::encodeName(folder).constData(), &st) == 0 && (st.st_mode & S_ISVTX) &&
                        (st.st_mode & S_IWOTH);
    const QString out = QFileInfo(m_outDir).canonicalFilePath();
    const QString profile = QFileInfo(m_profileDir).canonicalFilePath();
    const bool shared = folder == QLatin1String("/") || sticky || bw::io::LiesWithin(folder, out) ||
                        bw::io::LiesWithin(folder, profile) ||
                        bw::io::LiesWithin(out, folder) || bw::io::LiesWithin(profile, folder) ||
                        runTimeFolder(folder);
    if (!shared)
        return {folder};
    QStringList view = {source};
    const QString base = QFileInfo(source).completeBaseName();
    for (const QString& name : {base + QStringLiteral("_files"), base + QStringLiteral(".files")})
    {
        // The folder itself, never a link: one would lead to any other folder there (an X
        // server's or a terminal multiplexer's sockets, another program's files). And one of
        // this user's own: in a folder all may write in, another user could put a link in
        // place of theirs between this look and the sandbox's start.
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        struct stat pictures;
        if (!base.isEmpty() && ::lstat(path.constData(), &pictures) == 0 && S_ISDIR(pictures.st_mode) &&
            pictures.st_uid == ::geteuid())
            view << QFile::decodeName(path);
    }
    return view;
}

void DocConverter::convert()
{
    m_stage = Stage::ToFlat;
    if (!QDir().mkpath(m_outDir) || !QDir().mkpath(m_profileDir))
    {
        fail(tr("Не удалось создать временную папку для преобразования."));
        return;
    }
    // Every path by its target: a link named in the document's folder (the document itself
    // among them) takes the sandbox nowhere else.
    const QString source = QFileInfo(m_source).canonicalFilePath();
    m_outDir = QFileInfo(m_outDir).canonicalFilePath();
    m_profileDir = QFileInfo(m_profileDir).canonicalFilePath();
    if (source.isEmpty())
    {
        fail(tr("Файл не найден."));
        return;
    }
    // The document's folder, where the pictures it links to may stay (a Word web page's
    // "_files" folder).
    m_readOnly = documentView(source);
    m_document = source;
    // The program is run by its target, and a LibreOffice installed outside the system
    // folders is seen as well (the folder above its "program" folder, or whatever folder
    // holds the program).
    const QString installed = QFileInfo(m_programPath).path();
    const bool system = installed.startsWith(QLatin1String("/usr/")) || installed == QLatin1String("/usr");
    if (!system)
        m_readOnly << (QFileInfo(installed).fileName() == QLatin1String("program") ? QFileInfo(installed).path()
                                                                                  : installed);
    // LibreOffice's own settings add to the sandbox: a fresh profile starts with links never
    // updated and links from untrusted documents blocked (LibreOffice keeps them after).
    const QString settings = m_profileDir + QStringLiteral("/user/registrymodifications.xcu");
    if (!QFileInfo::exists(settings) && QDir().mkpath(QFileInfo(settings).path()))
        replaceFile(settings,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
                    "<prop oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value></prop></item>\n"
                    "<item oor:path=\"/org.openoffice.Office.Writer/Content/Update\">"
                    "<prop oor:name=\"Link\" oor:op=\"fuse\"><value>2</value></prop></item>\n"
                    "</oor:items>\n");
    // Whatever an earlier conversion left in the output folder goes: LibreOffice names its
    // output after its input, and what it wrote is looked for by the extension.
    for (const QString& name : QDir(m_outDir).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(QDir(m_outDir).filePath(name));
    m_flat.clear();
    // The filter named: a Word document saved as a web page under a .doc name opens as a
    // web document, for which LibreOffice finds no flat XML export by the extension alone.
    runOffice(QStringLiteral("fodt:OpenDocument Text Flat XML"), source);
}

QString DocConverter::written(const char* extension) const
{
    // LibreOffice drops the input's last extension and adds its own; a name that is all
    // extension (".doc") it keeps whole (".doc.fodt").
    return m_folder.find(QLatin1String(extension));
}

void DocConverter::runOffice(const QString& format, const QString& input)
{
    runProcess(m_sandboxPath, confinement(m_readOnly, {m_outDir, m_profileDir}, m_profileDir, m_pipeGuard) + QStringList{
        m_programPath,
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profileDir).toString(QUrl::FullyEncoded),
        QStringLiteral("--convert-to"),
        format,
        QStringLiteral("--outdir"),
        m_outDir,
        input,
    });
}

void DocConverter::runProcess(const QString& program, const QStringList& arguments)
{
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setProcessEnvironment(sandboxEnvironment());
    // Standard streams only; soffice starts further processes, and a group of their own
    // lets a timeout kill them all (bwrap's own: what runs in the sandbox goes with it, see
    // --die-with-parent).
    bw::proc::PassStandardStreamsOnly(*m_process, [] { ::setpgid(0, 0); });
    // What a run says is read as it comes and only its end kept: a LibreOffice taken over
    // by a document may write without end, and QProcess would hold all of it.
    m_output.clear();
    connect(m_process, &QProcess::readyRead, this, &DocConverter::keepOutputTail);
    connect(m_process, &QProcess::finished, this, &DocConverter::processFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const QString why = m_process->errorString();
        const bool probing = m_stage == Stage::Probe;
        cancel();
        fail(probing ? probeVerdict(m_sandboxPath, false, why) : tr("Не удалось запустить LibreOffice: %1").arg(why));
    });
    m_process->start();
}

void DocConverter::cancel()
{
    ++m_run;
    m_timer.stop();
    if (m_job)
    {
        // The worker finishes on its own, tells no one and leaves this converter alone.
        const QMutexLocker lock(&m_job->mutex);
        m_job->owner = nullptr;
        m_job->stop = true;
    }
    m_job.reset();
    if (!m_process)
        return;
    m_process->disconnect(this);
    killProcess();
    m_process->deleteLater();
    m_process = nullptr;
}

void DocConverter::keepOutputTail()
{
    m_output += m_process->readAll();
    if (m_output.size() > kOutputKept)
        m_output.remove(0, m_output.size() - kOutputKept);
}

void DocConverter::processFinished()
{
    keepOutputTail();
    const QString output = QString::fromLocal8Bit(m_output).trimmed();
    m_output.clear();
    const bool normalExit = m_process->exitStatus() == QProcess::NormalExit;
    const int exitCode = m_process->exitCode();
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;

    if (m_stage == Stage::Probe)
    {
        const QString verdict = probeVerdict(m_sandboxPath, normalExit && exitCode == 0, output);
        if (!verdict.isEmpty())
        {
            m_timer.stop();
            fail(verdict);
            return;
        }
        rememberWorking(m_sandboxPath);
        convert();
        return;
    }
    // soffice exits with 0 also when it could not read the source: only the file counts.
    // What it left is read through the output folder, a regular file only.
    QString why;
    if (m_stage == Stage::ToFlat && !m_folder.open(m_outDir, &why))
    {
        m_timer.stop();
        fail(why);
        return;
    }
    const QString name = written(m_stage == Stage::ToFlat ? "fodt" : "html");
    bw::convert::Opened file;
    if (normalExit && !name.isEmpty())
    {
        file = bw::convert::OpenRegular(m_folder.fd(), name);
        if (!file)
        {
            m_timer.stop();
            fail(file.error);
            return;
        }
    }
    if (!file || file.size == 0)
    {
        m_timer.stop();
        QString error = tr("LibreOffice не смог преобразовать документ.");
        const QString lastLine = output.section(QLatin1Char('\n'), -1).trimmed();
        if (!lastLine.isEmpty())
            error += QLatin1Char(' ') + lastLine;
        fail(error);
        return;
    }
    readBack(name, std::move(file));
}

void DocConverter::readBack(const QString& name, bw::convert::Opened file)
{
    // The time limit is LibreOffice's: it waits while the program reads.
    m_timeLeftMs = m_timer.isActive() ? std::max(1, m_timer.remainingTime()) : m_timeoutMs;
    m_timer.stop();
    auto job = std::make_shared<Job>();
    job->owner = this;
    m_job = job;
    const bool flat = m_stage == Stage::ToFlat;
    // Everything the worker touches is its own: a descriptor of the folder, the file opened.
    auto folder = std::make_shared<bw::convert::Descriptor>(m_folder.duplicate());
    auto opened = std::make_shared<bw::convert::Opened>(std::move(file));
    QThreadPool::globalInstance()->start([job, folder, opened, name, flat] {
        bw::convert::Step step;
        if (!folder->valid())
            step.error = tr("Не удалось открыть временную папку преобразования.");
        else if (flat)
            step = bw::convert::LiftFlatXml(folder->get(), name, *opened, &job->stop);
        else
            step = bw::convert::FinishPage(folder->get(), name, *opened, &job->stop);
        const QMutexLocker lock(&job->mutex);
        if (DocConverter* owner = job->owner)
            QMetaObject::invokeMethod(
                owner, [owner, job, name, step] { owner->readBackFinished(job.get(), name, step); }, Qt::QueuedConnection);
    });
}

void DocConverter::readBackFinished(Job* job, const QString& name, const bw::convert::Step& step)
{
    if (job != m_job.get())
        return;
    m_job.reset();
    if (!step.ok)
    {
        fail(step.error);
        return;
    }
    m_timer.start(m_timeLeftMs);
    if (m_stage == Stage::ToFlat)
    {
        // The document as LibreOffice holds it, with its text boxes in the text; then HTML.
        m_flat = name;
        m_stage = Stage::ToHtml;
        // The second run reads the flat XML: a document bound alone from a shared folder
        // is not bound again, so swapping it for a link meanwhile shows that run nothing.
        m_readOnly.removeAll(m_document);
        runOffice(QStringLiteral("html"), QDir(m_outDir).filePath(m_flat));
        return;
    }
    m_timer.stop();
    m_folder.remove(m_flat);
    // The page shown is the file written here, never one LibreOffice left.
    Q_EMIT finished(true, QDir(m_outDir).filePath(name), QString());
}

void DocConverter::replaceFile(const QString& path, const QByteArray& bytes)
{
    bw::convert::OutputFolder folder;
    if (folder.open(QFileInfo(path).path(), nullptr))
        bw::convert::WriteInPlaceOf(
            folder.fd(), QFileInfo(path).fileName(),
            [&bytes](QIODevice& out, QString*) { return out.write(bytes) == bytes.size(); }, nullptr);
}

void DocConverter::timedOut()
{
    const bool probing = m_stage == Stage::Probe;
    cancel();
    // LibreOffice never ran when the sandbox's check itself did not end.
    if (probing)
        fail(tr("Документ нельзя преобразовать безопасно: программа bubblewrap (%1) не ответила за %2 с при "
                "проверке песочницы; проверка прервана и будет повторена при следующем преобразовании.")
                 .arg(m_sandboxPath)
                 .arg(m_timeoutMs / 1000.0));
    else
        fail(tr("LibreOffice не закончил преобразование за %1 с; оно прервано.").arg(m_timeoutMs / 1000.0));
}

void DocConverter::fail(const QString& error)
{
    // Never re-enter the caller from start(): the result always arrives from the event loop.
    // A result of a run that was cancelled or replaced meanwhile is dropped.
    const quint64 run = m_run;
    QMetaObject::invokeMethod(
        this,
        [this, run, error] {
            if (run == m_run)
                Q_EMIT finished(false, QString(), error);
        },
        Qt::QueuedConnection);
}

void DocConverter::killProcess()
{
    const qint64 pid = m_process->processId();
    if (pid > 0)
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
    m_process->kill();
    m_process->waitForFinished(3000);
}

}  // namespace bw
