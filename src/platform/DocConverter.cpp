#include "platform/DocConverter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <signal.h>
#include <unistd.h>

namespace bw {

DocConverter::DocConverter(QObject* parent) : QObject(parent), m_program(findOffice())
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

void DocConverter::start(const QString& sourcePath, const QString& outDir, const QString& profileDir)
{
    cancel();
    ++m_run;
    m_source = sourcePath;

    const QString program = QFileInfo(m_program).isAbsolute()
                                ? m_program
                                : QStandardPaths::findExecutable(m_program);
    if (m_program.isEmpty() || !QFileInfo(program).isExecutable())
    {
        fail(tr("LibreOffice не найден: для показа документов Word и RTF нужна программа soffice."));
        return;
    }
    if (!QDir().mkpath(outDir) || !QDir().mkpath(profileDir))
    {
        fail(tr("Не удалось создать временную папку для преобразования."));
        return;
    }
    // LibreOffice names its output after the source, without the last extension.
    m_expectedHtml = QDir(outDir).filePath(QFileInfo(sourcePath).completeBaseName() + QStringLiteral(".html"));
    QFile::remove(m_expectedHtml);

    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments({
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(QUrl::FullyEncoded),
        QStringLiteral("--convert-to"),
        QStringLiteral("html"),
        QStringLiteral("--outdir"),
        outDir,
        sourcePath,
    });
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // soffice starts further processes; a group of their own lets a timeout kill them all.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::finished, this, &DocConverter::processFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const QString why = m_process->errorString();
        cancel();
        fail(tr("Не удалось запустить LibreOffice: %1").arg(why));
    });
    m_timer.start(m_timeoutMs);
    m_process->start();
}

void DocConverter::cancel()
{
    ++m_run;
    m_timer.stop();
    if (!m_process)
        return;
    m_process->disconnect(this);
    killProcess();
    m_process->deleteLater();
    m_process = nullptr;
}

void DocConverter::processFinished()
{
    m_timer.stop();
    const QString output = QString::fromLocal8Bit(m_process->readAll()).trimmed();
    const bool normalExit = m_process->exitStatus() == QProcess::NormalExit;
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;

    // soffice exits with 0 also when it could not read the source: only the file counts.
    const QFileInfo html(m_expectedHtml);
    if (normalExit && html.exists() && html.size() > 0)
    {
        // Shown as LibreOffice wrote it when the style sheet cannot be added.
        QFile written(m_expectedHtml);
        if (written.open(QIODevice::ReadOnly))
        {
            const QByteArray whole = showWhole(written.readAll());
            written.close();
            QSaveFile out(m_expectedHtml);
            if (out.open(QIODevice::WriteOnly) && out.write(whole) == whole.size())
                out.commit();
        }
        Q_EMIT finished(true, m_expectedHtml, QString());
        return;
    }
    QString error = tr("LibreOffice не смог преобразовать документ.");
    const QString lastLine = output.section(QLatin1Char('\n'), -1).trimmed();
    if (!lastLine.isEmpty())
        error += QLatin1Char(' ') + lastLine;
    fail(error);
}

QByteArray DocConverter::showWhole(const QByteArray& html)
{
    static const QByteArray sheet =
        "<style type=\"text/css\">\n"
        "\t[style*=\"position: absolute\"], [style*=\"position:absolute\"], [style*=\"position: fixed\"],\n"
        "\t[style*=\"position:fixed\"] { position: static !important; display: block !important;\n"
        "\t\theight: auto !important; }\n"
        "\tdiv, span, p, table, tbody, tr, td, th { max-height: none !important; overflow: visible !important; }\n"
        "\tdiv, span, p { height: auto !important; }\n"
        "</style>\n";
    // After LibreOffice's own style sheet, so ours wins where both speak.
    qsizetype at = html.indexOf("</head>");
    if (at < 0)
        at = html.indexOf("</HEAD>");
    if (at < 0)
        return sheet + html;
    QByteArray whole = html;
    whole.insert(at, sheet);
    return whole;
}

void DocConverter::timedOut()
{
    cancel();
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
