// A whole conversion as the browser control runs it (bubblewrap, the rewriting step in its
// sandbox), with a stand-in for a LibreOffice that leaves what its document asks for: a
// start tag with 100,000 attributes, 300,000 levels of nesting, a document of photos of
// 135 MB. Printed: the time of one conversion, how far the program's own peak memory grew
// over what it held before (program_peak_MB: it parses none of it, so this stays flat
// whatever the file), and the largest peak of any process it has started so far, in this
// and the cases before (child_peak_MB: the rewriting step's, bounded by its own
// address-space limit, or LibreOffice's stand-in's).
#include "converter/DocConverter.h"
#include "FlatXmlDocuments.h"
#include "ProcessMemory.h"
#include "support/StandIns.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

const char* const kShapes[] = {"attributes", "deep", "photos"};

void BM_Conversion(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    QDir().mkpath(root + QStringLiteral("/doc"));
    bench::WritePhotoDocument(root + QStringLiteral("/doc/photos.fodt"), 135);
    bw::test::WriteScript(root + QStringLiteral("/soffice"),
          bw::test::StandInOfficeHead() + QStringLiteral(
          "if [ \"$ext\" = html ]; then\n"
          "  echo \"<html><head></head><body>$(wc -c < \"$1\")</body></html>\" > \"$out/$name.html\"; exit 0\n"
          "fi\n"
          "flat() { printf '%s' '<office:document xmlns:office=\"o\" xmlns:text=\"t\"><office:body><office:text>'; }\n"
          "end() { printf '%s' '</office:text></office:body></office:document>'; }\n"
          "case \"$name\" in\n"
          "  attributes) { flat; printf '<text:p'; seq 100000 | sed 's/.*/ text:a&=\"1\"/' | tr -d '\\n';\n"
          "                printf '>x</text:p>'; end; } > \"$out/$name.fodt\" ;;\n"
          "  deep) { flat; yes '<text:span>' | head -n 300000 | tr -d '\\n'; yes '</text:span>' | head -n 300000 |\n"
          "          tr -d '\\n'; end; } > \"$out/$name.fodt\" ;;\n"
          "  photos) cp \"$(dirname \"$1\")/photos.fodt\" \"$out/$name.fodt\" ;;\n"
          "esac\n"));
    const QString name = QLatin1String(kShapes[state.range(0)]);
    const QString document = root + QStringLiteral("/doc/") + name + QStringLiteral(".rtf");
    write(document, "{\\rtf1 x}");
    bw::DocConverter converter;
    converter.setProgram(root + QStringLiteral("/soffice"));
    long grown = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const long before = bench::StatusKb("VmRSS:");
        bench::ResetPeak();
        state.ResumeTiming();
        QEventLoop loop;
        bool ok = false;
        QString error;
        QObject::connect(&converter, &bw::DocConverter::finished, &loop,
                         [&](bool done, const QString&, const QString& why) {
                             ok = done;
                             error = why;
                             loop.quit();
                         });
        converter.start(document, root + QStringLiteral("/work/out"), root + QStringLiteral("/work/profile"));
        loop.exec();
        state.PauseTiming();
        if (!ok)
            state.SkipWithError(error.toStdString().c_str());
        grown = std::max(grown, bench::StatusKb("VmHWM:") - before);
        state.ResumeTiming();
    }
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    state.SetLabel(name.toStdString());
    state.counters["program_peak_MB"] = double(grown) / 1024;
    state.counters["child_peak_MB"] = double(children.ru_maxrss) / 1024;
}
BENCHMARK(BM_Conversion)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
