// The XML tab of "unicode" runs over generated issues of 50, 500 and 2,100 articles, shown by
// the real browser control: the work file's size, the time of the run until the tab is
// shown, the peak memory of the engine's process that shows it (its VmHWM, sampled until it
// ends) and whether it ended, once as the program shows
// it (an XML tree up to TWebBrowser::kXmlTreeBytes, its start as text above) and once with
// every file given to the engine's XML tree, as before (2,100 articles ran that process out
// of memory). Needs a display (run under xvfb-run with QT_QPA_PLATFORM=xcb); asserts nothing.
#include "BenchIssue.h"
#include "ProcessMemory.h"
#include "export/UnitError.h"
#include "shell/UnitPageSource.h"

#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <limits>

namespace {

using bench::BuildIssue;

// The peak resident memory of a process in MiB; 0 when it is gone.
double PeakMiB(qint64 pid)
{
    return pid > 0 ? std::max(0L, bench::StatusKb("VmHWM:", pid)) / 1024.0 : 0;
}

void BM_XmlTab(benchmark::State& state)
{
    const int articles = static_cast<int>(state.range(0));
    const bool everyFileAsTree = state.range(1) != 0;
    BuildIssue(articles);
    bench::Settle();
    double peak = 0;
    bool ended = false;
    // The engine's process is watched from the making of the tab: it may end while the run
    // waits for the load.
    TFormError::MakeXmlPage = [everyFileAsTree, &peak, &ended](QWidget* owner) {
        auto* page = new TPageSource(owner);
        if (everyFileAsTree)
            page->CppWebBrowser->SetXmlLimits(std::numeric_limits<qint64>::max(), TWebBrowser::kXmlTextBytes);
        QWebEnginePage* engine = page->CppWebBrowser->WebView()->page();
        auto* sample = new QTimer(page);
        QObject::connect(sample, &QTimer::timeout, page, [engine, &peak, &ended] {
            if (!ended)
                peak = std::max(peak, PeakMiB(engine->renderProcessPid()));
        });
        sample->start(50);
        QObject::connect(engine, &QWebEnginePage::renderProcessTerminated, page, [&ended] { ended = true; });
        return page;
    };
    for (auto _ : state) {
        FormError->Mode = bw::rmUnicode;
        FormError->WriteJournalXml();
        // The tree is laid out after the load: the peak is read over a few seconds more.
        state.PauseTiming();
        QEventLoop wait;
        QTimer::singleShot(3000, &wait, &QEventLoop::quit);
        wait.exec();
        state.ResumeTiming();
    }
    TFormError::MakeXmlPage = {};
    state.counters["work file MiB"] =
        static_cast<double>(QFileInfo(QDir(FormMain->StartDir).filePath(QStringLiteral("journal_unicode.xml"))).size()) /
        (1 << 20);
    state.counters["renderer peak MiB"] = peak;
    state.counters["renderer ended"] = ended ? 1 : 0;
}

BENCHMARK(BM_XmlTab)
    ->Args({50, 0})->Args({500, 0})->Args({2100, 0})
    ->Args({50, 1})->Args({500, 1})->Args({2100, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithForms(argc, argv, [](const QString&) {
        FormMain->show();
        // The confirmation is cancelled, other messages answered.
        bw::setModalHandler(
            [](bw::ModalRequest& r) { return r.kind == bw::ModalKind::Form ? int(bw::mrCancel) : int(bw::IDOK); });
    });
}
