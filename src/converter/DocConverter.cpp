#include "converter/DocConverter.h"

#include "converter/core/ChildProcess.h"
#include "converter/core/RewriteStep.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <signal.h>
#include <unistd.h>

namespace bw {

DocConverter::DocConverter(QObject* parent)
    : QObject(parent), m_pipeGuard(findPipeGuard()), m_rewriter(ConverterSandbox::findRewriter())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocConverter::timedOut);
    // What the runs were shown of the document's folder is held open no longer than the
    // conversion (a removable disk would stay busy).
    connect(this, &DocConverter::finished, this, [this] { m_view.close(); });
}

DocConverter::~DocConverter()
{
    cancel();
}

QString DocConverter::findOffice()
{
    for (const char* name : {"soffice", "libreoffice"})
    {
        const QString path = ConverterSandbox::findOnSearchPath(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString DocConverter::findSandbox()
{
    return ConverterSandbox::findProgram();
}

QString DocConverter::findPipeGuard()
{
    return ConverterSandbox::findPipeGuard();
}

void DocConverter::start(const QString& sourcePath, const QString& outDir, const QString& profileDir)
{
    cancel();
    ++m_run;
    m_source = sourcePath;
    m_outDir = outDir;
    m_profileDir = profileDir;

    // Both programs are looked for again at each conversion (unless set): one installed
    // while the program runs is used from then on.
    const QString office = program();
    const QString found = QFileInfo(office).isAbsolute() ? office : ConverterSandbox::findOnSearchPath(office);
    if (office.isEmpty() || !QFileInfo(found).isExecutable())
    {
        fail(tr("LibreOffice не найден: для показа документов Word и RTF нужна программа soffice."));
        return;
    }
    m_programPath = QFileInfo(found).canonicalFilePath();
    const QString sandboxName = sandboxProgram();
    const QFileInfo sandbox(sandboxName);
    if (sandboxName.isEmpty() || !sandbox.isAbsolute() || !sandbox.isExecutable() || sandbox.isDir())
    {
        fail(ConverterSandbox::missing());
        return;
    }
    m_sandboxPath = sandbox.absoluteFilePath();
    // What LibreOffice writes is never parsed here: without the step that does it in its own
    // sandbox, nothing is converted.
    if (m_rewriter.isEmpty() || !QFileInfo(m_rewriter).isExecutable())
    {
        fail(tr("Документ не преобразован: рядом с программой нет её части brindlewick-rewrite, которая "
                "в своей песочнице обрабатывает то, что пишет LibreOffice. Программа установлена не полностью."));
        return;
    }
    // One time limit for the check, both runs and both rewriting steps.
    m_timer.start(m_timeoutMs);
    if (ConverterSandbox::knownWorking(m_sandboxPath))
    {
        convert();
        return;
    }
    // The sandbox is tried in the background as well: the window never waits for it.
    m_stage = Stage::Probe;
    runProcess(m_sandboxPath, ConverterSandbox::probeArguments());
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
    // The output folder is held by a descriptor from now on: what the runs leave in it is
    // read through that descriptor only.
    QString error;
    if (!m_folder.open(m_outDir, &error))
    {
        m_timer.stop();
        fail(error);
        return;
    }
    // The document's folder, where the pictures it links to may stay (a Word web page's
    // "_files" folder).
    m_readOnly = m_view.openDocumentView(source, m_outDir, m_profileDir, &error);
    if (!error.isEmpty())
    {
        m_timer.stop();
        fail(error);
        return;
    }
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
    m_page.clear();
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
    QStringList args = m_view.confinement(m_readOnly, {m_outDir, m_profileDir}, m_profileDir, m_pipeGuard);
    args << m_programPath << QStringLiteral("--headless") << QStringLiteral("--norestore")
         << QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profileDir).toString(QUrl::FullyEncoded)
         << QStringLiteral("--convert-to") << format << QStringLiteral("--outdir") << m_outDir << input;
    runProcess(m_sandboxPath, args, m_view.descriptors(m_readOnly));
}

void DocConverter::runProcess(const QString& program, const QStringList& arguments, const QList<int>& passed)
{
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setProcessEnvironment(ConverterSandbox::environment());
    // Standard streams only, and what bwrap is to bind by its descriptor; soffice starts
    // further processes, and a group of their own lets a timeout kill them all (bwrap's
    // own: what runs in the sandbox goes with it, see --die-with-parent).
    bw::proc::PassStandardStreamsOnly(*m_process, [] { ::setpgid(0, 0); }, passed);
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
        fail(probing ? ConverterSandbox::probeVerdict(m_sandboxPath, false, why)
                     : tr("Не удалось запустить LibreOffice: %1").arg(why));
    });
    m_process->start();
}

bool DocConverter::cancel()
{
    ++m_run;
    m_timer.stop();
    m_view.close();
    if (!m_process)
        return true;
    m_process->disconnect(this);
    const bool ended = killProcess();
    m_process->deleteLater();
    m_process = nullptr;
    return ended;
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
        const QString verdict = ConverterSandbox::probeVerdict(m_sandboxPath, normalExit && exitCode == 0, output);
        if (!verdict.isEmpty())
        {
            m_timer.stop();
            fail(verdict);
            return;
        }
        ConverterSandbox::rememberWorking(m_sandboxPath);
        convert();
        return;
    }
    if (m_stage == Stage::Lift || m_stage == Stage::Page)
    {
        rewriteFinished(normalExit, exitCode, output);
        return;
    }
    // soffice exits with 0 also when it could not read the source: only the file counts.
    // What it left is looked at in the output folder, a regular file only (opened, never
    // read here: the rewriting step reads it).
    const QString name = written(m_stage == Stage::ToFlat ? "fodt" : "html");
    bw::convert::Opened file;
    if (normalExit && !name.isEmpty())
    {
        file = bw::convert::OpenRegular(m_folder.fd(), name,
                                        m_stage == Stage::ToFlat ? bw::convert::kReadLimit : bw::convert::kPageLimit);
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
    rewrite(m_stage == Stage::ToFlat ? Stage::Lift : Stage::Page, name);
}

void DocConverter::rewrite(Stage step, const QString& name)
{
    // Under the same time limit, in a sandbox that sees the output folder alone.
    m_stage = step;
    if (step == Stage::Lift)
        m_flat = name;
    else
        m_page = name;
    QStringList args = ConverterSandbox::rewriteConfinement(m_outDir, m_rewriter);
    args << (step == Stage::Lift ? QStringLiteral("lift") : QStringLiteral("page")) << name;
    runProcess(m_sandboxPath, args);
}

void DocConverter::rewriteFinished(bool normalExit, int exitCode, const QString& output)
{
    // The step's own word on what went wrong, a sentence for the operator.
    const QString said = output.section(QLatin1Char('\n'), -1).trimmed();
    if (m_stage == Stage::Lift)
    {
        // Rewritten, left as it was, stopped by its memory bound or ended in any other way:
        // the file LibreOffice wrote is whole either way (the step writes a new file and
        // renames it into place), and the second run converts what is there. Only a file the
        // step could not read or write ends the conversion, saying why.
        if (normalExit && exitCode == bw::convert::kStepFailed)
        {
            m_timer.stop();
            fail(said.isEmpty() ? tr("Не удалось обработать то, что записал LibreOffice.") : said);
            return;
        }
        m_stage = Stage::ToHtml;
        // The second run reads the flat XML: a document bound alone from a shared folder
        // is not bound again, so swapping it for a link meanwhile shows that run nothing.
        m_readOnly.removeAll(m_document);
        runOffice(QStringLiteral("html"), QDir(m_outDir).filePath(m_flat));
        return;
    }
    m_timer.stop();
    if (!normalExit || exitCode != bw::convert::kStepDone)
    {
        fail(normalExit && exitCode == bw::convert::kStepFailed && !said.isEmpty()
                 ? said
                 : tr("Не удалось подготовить преобразованный документ к показу."));
        return;
    }
    // The page shown is the file the step wrote: a regular file of the folder, within the
    // bound (with the style sheet added).
    const bw::convert::Opened page = bw::convert::OpenRegular(m_folder.fd(), m_page, bw::convert::kPageLimit + 4096);
    if (!page)
    {
        fail(page.error);
        return;
    }
    m_folder.remove(m_flat);
    Q_EMIT finished(true, QDir(m_outDir).filePath(m_page), QString());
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
    const Stage stage = m_stage;
    cancel();
    // LibreOffice never ran when the sandbox's check itself did not end.
    if (stage == Stage::Probe)
        fail(ConverterSandbox::probeTimedOut(m_sandboxPath, m_timeoutMs));
    else if (stage == Stage::Lift || stage == Stage::Page)
        fail(tr("Обработка того, что записал LibreOffice, не закончилась за %1 с (это время всего "
                "преобразования); преобразование прервано.")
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

bool DocConverter::killProcess()
{
    // bwrap's process group: bwrap and the sandbox's first process, whose end takes every
    // other process of the sandbox with it (its namespace of processes ends).
    const qint64 pid = m_process->processId();
    if (pid > 0)
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
    m_process->kill();
    m_process->waitForFinished(3000);
    return m_process->state() == QProcess::NotRunning;
}

}  // namespace bw
