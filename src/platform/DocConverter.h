// Word and RTF documents for the browser control: LibreOffice converts them to HTML,
// which the browser can show. It does so in two runs: first into its own flat XML format,
// where the text of text boxes is moved into the text beside them (LibreOffice would write
// a text box as a picture of its own size, cutting off what does not fit and leaving
// nothing to select), then from there into HTML. One conversion at a time per converter,
// run in the background so the window stays responsive; each converter keeps its own
// LibreOffice profile, so parallel conversions (other pages, other processes) never
// collide.
//
// A document may link to pictures, templates, style sheets and objects elsewhere, on the
// disk or on the network, and LibreOffice follows such links as it loads the document.
// So every LibreOffice run is confined by bubblewrap: no network at all, and of the file
// system only the system folders LibreOffice needs, the document's own folder (read
// only), the output folder and the profile. Where no such sandbox can be made, nothing is
// converted: the conversion fails with a message saying so. The sandbox itself:
// ConverterSandbox.
#pragma once

#include "platform/core/ConverterOutput.h"
#include "platform/ConverterSandbox.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

namespace bw {

class DocConverter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 60000;

    explicit DocConverter(QObject* parent = nullptr);
    ~DocConverter() override;

    // The LibreOffice program found on the search path ("soffice", then "libreoffice"; see
    // ConverterSandbox::searchPath), or "".
    static QString findOffice();

    // The program to run; unless set, findOffice() at each conversion (a LibreOffice
    // installed meanwhile is found without a restart). An empty or missing program makes
    // every conversion fail with a plain message.
    void setProgram(const QString& program) { m_program = program; }
    QString program() const { return m_program ? *m_program : findOffice(); }
    // Time limit of one conversion; the process (with its children) is killed after it.
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // bubblewrap found on the search path ("bwrap"), or "".
    static QString findSandbox();
    // The sandbox program; unless set, findSandbox() at each conversion. An empty or missing
    // program, or one that cannot make a sandbox on this machine, makes every conversion
    // fail with a message saying so: LibreOffice never runs unconfined.
    void setSandboxProgram(const QString& program) { m_sandbox = program; }
    QString sandboxProgram() const { return m_sandbox ? *m_sandbox : findSandbox(); }
    // Before its first run each conversion checks, without waiting, that the sandbox program
    // makes its sandbox here (network and all cut off). A sandbox that worked is remembered
    // per program and process; one that did not is tried again at the next conversion, so a
    // repair needs no restart.

    // The library loaded into LibreOffice so that opening a named pipe never waits (see
    // src/platform/pipeguard): beside the program, or "" when it is not there.
    static QString findPipeGuard();
    void setPipeGuard(const QString& path) { m_pipeGuard = path; }
    QString pipeGuard() const { return m_pipeGuard; }

    // Starts converting sourcePath into an HTML file under outDir (created when missing);
    // the LibreOffice profile lives in profileDir. Ends with finished(), always exactly
    // once, also when the conversion cannot start; a conversion still running is
    // cancelled first.
    void start(const QString& sourcePath, const QString& outDir, const QString& profileDir);
    // Kills a running conversion (and every process it started); finished() is not sent.
    void cancel();
    bool isRunning() const { return m_process != nullptr || m_job != nullptr; }

Q_SIGNALS:
    // ok: htmlPath names the converted page. Otherwise error says why, in words for the
    // operator.
    void finished(bool ok, const QString& htmlPath, const QString& error);

private:
    enum class Stage
    {
        Probe,
        ToFlat,
        ToHtml,
    };
    void runOffice(const QString& format, const QString& input);
    void runProcess(const QString& program, const QStringList& arguments, const QList<int>& passed = {});
    // The conversion proper, once the sandbox is known to work.
    void convert();
    // The name of the file LibreOffice wrote into the output folder with the given
    // extension, or "".
    QString written(const char* extension) const;
    // Writes a new file of ours in place of path (a link there is replaced, not followed).
    static void replaceFile(const QString& path, const QByteArray& bytes);
    void keepOutputTail();
    void processFinished();
    // What a run left, read back on a worker thread (see core/ConverterOutput): the flat
    // XML rewritten, or the page given its style sheet. The window never waits for it.
    struct Job;
    void readBack(const QString& name, bw::convert::Opened file);
    void readBackFinished(Job* job, const QString& name, const bw::convert::Step& step);
    void timedOut();
    void fail(const QString& error);
    void killProcess();

    std::optional<QString> m_program;  // as set; none: looked for at each conversion
    std::optional<QString> m_sandbox;
    QString m_pipeGuard;
    QString m_sandboxPath;  // the sandbox program checked for this conversion
    ConverterSandbox m_view;  // what the runs see of the document's folder, held open from its check on
    QStringList m_readOnly;   // what a run sees besides the system: the document's folder, the program's
    int m_timeoutMs = kDefaultTimeoutMs;
    QProcess* m_process = nullptr;
    // The end of what the running process wrote (its last line is the reason of a failure).
    static constexpr qsizetype kOutputKept = 64 * 1024;
    QByteArray m_output;
    QTimer m_timer;
    quint64 m_run = 0;  // counts starts and cancels, to drop results of older runs
    QString m_source;
    QString m_programPath;
    QString m_outDir;
    QString m_profileDir;
    Stage m_stage = Stage::ToFlat;
    QString m_flat;      // the name of the flat XML the first run wrote
    bw::convert::OutputFolder m_folder;  // the output folder, opened once LibreOffice first wrote into it
    std::shared_ptr<Job> m_job;          // the read-back under way
    int m_timeLeftMs = 0;                // of the time limit, while the read-back runs
    QString m_document;  // the document, links followed
};

}  // namespace bw
