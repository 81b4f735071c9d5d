// The read-back of LibreOffice's flat XML between its two runs: a document of photos (in
// base64, as LibreOffice writes them) among paragraphs with text boxes, 45 MB and 135 MB,
// rewritten from its file into a new one. Printed: the time, and how far the process's
// peak memory grew over what it held before (peak_MB), also per byte of the file
// (peak_per_byte); the rewrite holds one paragraph at a time, so this stays near the
// largest photo whatever the file's size.
#include "converter/core/ConverterOutput.h"
#include "ProcessMemory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// About megabytes of flat XML: photos of 5 MB in base64, each after 200 paragraphs, every
// tenth with a text box.
void writeDocument(const QString& path, int megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document xmlns:office=\"o\" xmlns:text=\"t\" "
               "xmlns:draw=\"d\"><office:body><office:text>\n");
    QByteArray photo(3900000, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(photo.data()), photo.size() / 4);
    const QByteArray encoded = photo.toBase64();
    while (file.size() < qint64(megabytes) << 20)
    {
        for (int n = 0; n < 200; ++n)
            file.write(n % 10 == 0 ? "<text:p>Абзац с врезкой<draw:frame text:anchor-type=\"char\"><draw:text-box>"
                                     "<text:p>Текст врезки</text:p></draw:text-box></draw:frame> и текст за ней.</text:p>\n"
                                   : "<text:p>Обычный абзац текста статьи, довольно длинный, как в журнале.</text:p>\n");
        file.write("<text:p><draw:frame text:anchor-type=\"char\"><draw:image><office:binary-data>");
        file.write(encoded);
        file.write("</office:binary-data></draw:image></draw:frame></text:p>\n");
    }
    file.write("</office:text></office:body></office:document>\n");
}

void BM_ReadBackFlatXml(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.fodt"));
    writeDocument(source, int(state.range(0)));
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
