// Reads generated RTF documents whole, as the rich-text view of a source does: notes nested
// in notes, one long note whose format changes at every word, and groups nested past the
// depth the reader keeps formatting for. The time per
// level should stay flat as the depth grows (the fitted complexity is printed).
//
// Then ten large pictures with no size (6300 x 6300 pixels, in colour and in 8-bit grey):
// the view opened on them, laid out and painted, with the time it takes and the memory it
// takes at its peak above what the process held before; beside it LibreOffice's own reading
// of the same file as text (soffice --headless --cat), timed, when it is installed. Figures
// only: the goal is the window answering within a few seconds, under 1 GB above idle.
#include "platform/TRichEdit.h"
#include "ProcessMemory.h"
#include "platform/core/RtfReader.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace {

// depth notes, each inside the one before, each with its own mark and a line of text.
QByteArray nestedNotes(int depth)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0 Body text";
    for (int n = 1; n <= depth; ++n)
        rtf += "{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} Note " + QByteArray::number(n)
            + " of the nested notes";
    rtf += QByteArray(depth, '}') + "\\par}";
    return rtf;
}

// depth groups, every tenth one a skipped destination, with text at each level.
QByteArray nestedGroups(int depth)
{
    QByteArray rtf = "{\\rtf1\\ansi Start ";
    for (int n = 1; n <= depth; ++n)
        rtf += n % 10 == 0 ? "{\\*\\bkmkstart b}{\\b word} " : "{w ";
    for (int n = 1; n <= depth; ++n)
        if (n % 10 != 0)
            rtf += "}";
    rtf += " End.\\par}";
    return rtf;
}

// One note of words words, every other one superscript.
QByteArray longNote(int words)
{
    QByteArray rtf = "{\\rtf1\\ansi Body\\chftn{\\footnote\\chftn  ";
    for (int n = 1; n <= words; ++n)
        rtf += n % 2 ? "{\\super 1}" : "word ";
    return rtf + "}\\par}";
}

void read(benchmark::State& state, const QByteArray& rtf)
{
    for (auto _ : state) {
        QTextDocument doc;
        bw::rtf::readRtf(rtf, &doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetComplexityN(state.range(0));
    state.counters["KB"] = double(rtf.size()) / 1024;
}

void BM_NestedNotes(benchmark::State& state)
{
    read(state, nestedNotes(int(state.range(0))));
}

void BM_LongNote(benchmark::State& state)
{
    read(state, longNote(int(state.range(0))));
}

void BM_NestedGroups(benchmark::State& state)
{
    read(state, nestedGroups(int(state.range(0))));
}

// A 6300 x 6300 photograph-like picture (gradients and shapes, so that it packs as real
// ones do), in colour or in 8-bit grey.
QByteArray largePng(bool grey)
{
    QImage image(6300, 6300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6300, 6300);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(220, 180, 60));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(i * 6 % 360, 160, 200));
        painter.drawEllipse(QPoint(i * 97 % 6300, i * 251 % 6300), 150 + i * 7, 120 + i * 5);
    }
    painter.end();
    if (grey)
        image.convertTo(QImage::Format_Grayscale8);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Ten such pictures with no size, with a line of text before each, written to a file.
QString tenPicturesFile(const QTemporaryDir& dir, bool grey)
{
    const QByteArray hex = largePng(grey).toHex();
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Times New Roman;}}\\f0 ";
    for (int i = 1; i <= 10; ++i) {
        rtf += "Picture " + QByteArray::number(i) + "\\par{\\pict\\pngblip\\picw6300\\pich6300 ";
        for (qsizetype at = 0; at < hex.size(); at += 128)
            rtf += hex.mid(at, 128) + "\r\n";
        rtf += "}\\par";
    }
    rtf += "}";
    const QString path = dir.filePath(grey ? "ten_grey.rtf" : "ten_colour.rtf");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(rtf);
    return path;
}

// The view opens the file: read, laid out and its first screen painted; time, peak memory
// above idle and the pictures shown.
void openInTheView(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        const double idle = bench::StatusKb("VmRSS:") / 1024.0;
        bench::ResetPeak();
        QElapsedTimer timer;
        timer.start();
        {
            bw::TRichEdit view;
            view.resize(1000, 750);
            view.show();
            view.LoadFromFile(path);
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(view.grab());
            state.counters["seconds"] = double(timer.elapsed()) / 1000;
            state.counters["peak_MB_above_idle"] = bench::StatusKb("VmHWM:") / 1024.0 - idle;
            state.counters["pictures"] = double(view.document()->toRawText().count(QChar::ObjectReplacementCharacter));
        }
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}

void BM_TenLargePicturesInTheView(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = tenPicturesFile(dir, state.range(0) == 1);
    openInTheView(state, path);
}

// A file of as many 1 x 1 pictures as its size in megabytes times 7,000 (a hundred
// megabytes for 700,000): what they take beyond their pixels is bounded too.
void BM_ManyTinyPicturesInTheView(benchmark::State& state)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    pixel.save(&png, "PNG");
    QTemporaryDir dir;
    const QString path = dir.filePath("tiny.rtf");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("{\\rtf1\\ansi ");
        file.write(("{\\pict\\pngblip " + png.data().toHex() + "}").repeated(state.range(0) * 7000));
        file.write("}");
    }
    openInTheView(state, path);
}

// LibreOffice reads the same file as text, in a profile of its own.
void BM_TenLargePicturesInLibreOffice(benchmark::State& state)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) {
        state.SkipWithError("soffice is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString path = tenPicturesFile(dir, state.range(0) == 1);
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(soffice, {"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless", "--cat", path});
        process.waitForFinished(600'000);
        state.counters["seconds"] = double(timer.elapsed()) / 1000;
        state.counters["exit_code"] = process.exitCode();
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["peak_MB_of_a_child"] = double(usage.ru_maxrss) / 1024;
}

}  // namespace

BENCHMARK(BM_TenLargePicturesInTheView)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ManyTinyPicturesInTheView)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TenLargePicturesInLibreOffice)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_NestedNotes)->Arg(225)->Arg(450)->Arg(900)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongNote)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedGroups)->Arg(10000)->Arg(40000)->Arg(160000)->Complexity()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
