// Times the "unicode" XML run of generated journal issues of 50, 500 and 5000 articles
// (authors, titles, abstracts, keywords, references, files), the work file saved in a
// temporary folder and its page made without a browser. Prints time and articles per
// second; asserts nothing.
#include "BenchIssue.h"
#include "export/UnitError.h"
#include "platform/Application.h"
#include "platform/Modal.h"
#include "shell/AppForms.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using bench::BuildIssue;

void BM_JournalUnicodeRun(benchmark::State& state)
{
    const int articles = static_cast<int>(state.range(0));
    BuildIssue(articles);
    // The program runs its event loop before the operator asks for the XML: what Qt put
    // off while the issue was built (layouts of the trees) is done by then.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        FormError->Mode = bw::rmUnicode;
        FormError->WriteJournalXml();
        benchmark::DoNotOptimize(FormError->Output.size());
    }
    state.counters["articles/s"] =
        benchmark::Counter(static_cast<double>(articles) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(FormError->Output.size());
}

BENCHMARK(BM_JournalUnicodeRun)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithForms(argc, argv, [](const QString&) {
        // The page of the work file without a browser; the confirmation is cancelled.
        TFormError::MakeXmlPage = [](QWidget* owner) { return new QWidget(owner); };
        bw::setModalHandler(
            [](bw::ModalRequest& r) { return r.kind == bw::ModalKind::Form ? int(bw::mrCancel) : int(bw::IDOK); });
    });
}
