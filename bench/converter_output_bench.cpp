// The read-back of LibreOffice's flat XML between its two runs: a document of photos (in
// base64, as LibreOffice writes them) among paragraphs with text boxes, 45 MB and 135 MB,
// rewritten from its file into a new one. Printed: the time, and how far the process's
// peak memory grew over what it held before (peak_MB), also per byte of the file
// (peak_per_byte); the rewrite holds one paragraph at a time, so this stays near the
// largest photo whatever the file's size.
#include "converter/core/ConverterOutput.h"
#include "FlatXmlDocuments.h"
#include "ProcessMemory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

void BM_ReadBackFlatXml(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.fodt"));
    bench::WritePhotoDocument(source, int(state.range(0)));
    const qint64 size = QFileInfo(source).size();
    bw::convert::OutputFolder folder;
    if (!folder.open(QFileInfo(dir.path()).canonicalFilePath(), nullptr))
    {
        state.SkipWithError("no folder");
        return;
    }
    const QByteArray work = QFile::encodeName(dir.filePath(QStringLiteral("doc.fodt")));
    long grown = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A name of its own for each round: the rewrite puts a new file in its place.
        ::unlink(work.constData());
        if (::link(QFile::encodeName(source).constData(), work.constData()) != 0)
        {
            state.SkipWithError("no link");
            return;
        }
        const long before = bench::StatusKb("VmRSS:");
        bench::ResetPeak();
        state.ResumeTiming();
        const bw::convert::Opened file = bw::convert::OpenRegular(folder.fd(), QStringLiteral("doc.fodt"));
        const bw::convert::Step step = bw::convert::LiftFlatXml(folder.fd(), QStringLiteral("doc.fodt"), file);
        state.PauseTiming();
        if (!step.ok)
            state.SkipWithError(step.error.toStdString().c_str());
        grown = std::max(grown, bench::StatusKb("VmHWM:") - before);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(size) / (1 << 20);
    state.counters["peak_MB"] = double(grown) / 1024;
    state.counters["peak_per_byte"] = double(grown) * 1024 / double(size);
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadBackFlatXml)->Arg(45)->Arg(135)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
