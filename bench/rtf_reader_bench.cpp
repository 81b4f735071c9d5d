// Reads generated RTF documents whole, as the rich-text view of a source does: notes nested
// in notes, one long note whose format changes at every word, and groups nested past the
// depth the reader keeps formatting for. The time per
// level should stay flat as the depth grows (the fitted complexity is printed).
#include "platform/core/RtfReader.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(BM_NestedNotes)->Arg(225)->Arg(450)->Arg(900)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongNote)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedGroups)->Arg(10000)->Arg(40000)->Arg(160000)->Complexity()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
