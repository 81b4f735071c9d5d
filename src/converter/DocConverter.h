// Word and RTF documents for the browser control: LibreOffice converts them to HTML,
// which the browser can show. It does so in two runs: first into its own flat XML format,
// where the text of text boxes is moved into the text beside them (LibreOffice would write
// a text box as a picture of its own size, cutting off what does not fit and leaving
// nothing to select), then from there into HTML, which gets a style sheet of ours. What
// LibreOffice wrote is rewritten by a program of ours (brindlewick-rewrite) in a sandbox of
// its own, never in this process: a parser's fault on a hostile file costs that sandbox.
// One conversion at a time per converter, every step a process of its own, so the window
// stays responsive and nothing of a conversion outlives a cancel; each converter keeps its
// own LibreOffice profile, so parallel conversions (other pages, other processes) never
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

#include "converter/core/ConverterOutput.h"
#include "converter/ConverterSandbox.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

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
    // Time limit of one conversion, from the sandbox's check to the page written: every
    // process it started (with their children) is killed after it.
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
    // src/converter/pipeguard): beside the program, or "" when it is not there.
    static QString findPipeGuard();
    void setPipeGuard(const QString& path) { m_pipeGuard = path; }
    QString pipeGuard() const { return m_pipeGuard; }

    // The rewriting step (see converter/core/RewriteStep.h): beside the program unless set.
    // Without it nothing is converted (the conversion says so).
    void setRewriter(const QString& path) { m_rewriter = path; }
    QString rewriter() const { return m_rewriter; }

    // Starts converting sourcePath into an HTML file under outDir (created when missing);
    // the LibreOffice profile lives in profileDir. Ends with finished(), always exactly
    // once, also when the conversion cannot start; a conversion still running is
    // cancelled first.
    void start(const QString& sourcePath, const QString& outDir, const QString& profileDir);
    // Kills a running conversion (and every process it started); finished() is not sent.
    // False when a process it killed had not ended after a few seconds (it was killed, but
    // may still hold its files).
    bool cancel();
    bool isRunning() const { return m_process != nullptr; }

Q_SIGNALS:
    // ok: htmlPath names the converted page. Otherwise error says why, in words for the
    // operator.
    void finished(bool ok, const QString& htmlPath, const QString& error);

private:
    enum class Stage
    {
        Probe,
        ToFlat,
        Lift,  // the rewriting step on the flat XML
        ToHtml,
        Page,  // the rewriting step on the page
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
    // The rewriting step on what a LibreOffice run left (name, in the output folder).
    void rewrite(Stage step, const QString& name);
    void rewriteFinished(bool normalExit, int exitCode, const QString& output);
    void timedOut();
    void fail(const QString& error);
    bool killProcess();

    std::optional<QString> m_program;  // as set; none: looked for at each conversion
    std::optional<QString> m_sandbox;
    QString m_pipeGuard;
    QString m_rewriter;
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
    QString m_page;      // the name of the page the second run wrote
    bw::convert::OutputFolder m_folder;  // the output folder, opened as the conversion made it
    QString m_document;  // the document, links followed
};

}  // namespace bw
