// Converts a generated corpus of field values, as the rich-edit control stores them, in
// each output encoding of the XML runs, the way a writer run appends them to its output.
#include "export/core/RtfToText.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// The number of generated values; the corpus is built once and every benchmark iteration converts
// all of them.
constexpr int kValues = 3000;

// Cyrillic words in windows-1251.
const char* const kWords[] = {
    "\xcf\xf0\xe8\xec\xe5\xed\xe5\xed\xe8\xe5",  // Применение
    "\xec\xe5\xf2\xee\xe4\xe0",                  // метода
    "\xea\xee\xed\xe5\xf7\xed\xfb\xf5",          // конечных
    "\xfd\xeb\xe5\xec\xe5\xed\xf2\xee\xe2",      // элементов
    "\xe4\xeb\xff",                              // для
    "\xf0\xe0\xf1\xf7\xb8\xf2\xe0",              // расчёта
    "\xed\xe0\xef\xf0\xff\xe6\xe5\xed\xe8\xe9",  // напряжений
    "\xe2",                                      // в
    "\xf2\xee\xed\xea\xe8\xf5",                  // тонких
    "\xee\xe1\xee\xeb\xee\xf7\xea\xe0\xf5",      // оболочках
    "\xc8\xf1\xf1\xeb\xe5\xe4\xee\xe2\xe0\xed\xe8\xe5",  // Исследование
    "\xf1\xe2\xee\xe9\xf1\xf2\xe2",              // свойств
    "\xf1\xef\xeb\xe0\xe2\xee\xe2",              // сплавов
    "\xcd\xe8\xea\xe5\xeb\xfc",                  // Никель
    "\xef\xf0\xe8",                              // при
    "\xe2\xfb\xf1\xee\xea\xee\xe9",              // высокой
    "\xf2\xe5\xec\xef\xe5\xf0\xe0\xf2\xf3\xf0\xe5",  // температуре
};

// A word as the rich-edit control writes it: every byte above 0x7F as \'hh.
QByteArray escaped(const char* word)
{
    // Bytes below 0x80 are copied as they are. Each higher byte becomes a backslash, a quote and
    // two lowercase hex digits, so 0xCF gives \'cf. Any byte at or above 0x80 already has two hex
    // digits, so the padding never adds one here.
    QByteArray out;
    for (const char* p = word; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            out.append(*p);
        } else {
            out.append("\\'");
            out.append(QByteArray::number(b, 16).rightJustified(2, '0'));
        }
    }
    return out;
}

QByteArray makeValue(std::mt19937& rng)
{
    // Each value gets a fixed header, then one paragraph of 3 to 40 words. About 15% of values get
    // a second paragraph with the same word count but freshly drawn words. For each word, one
    // percent draw picks its kind: 0–7 an italic word, 8–11 a superscript, 12–14 a subscript,
    // 15–16 a Unicode escape with & < >, and 17–99 a plain escaped word.
    std::uniform_int_distribution<int> word(0, static_cast<int>(std::size(kWords)) - 1);
    std::uniform_int_distribution<int> length(3, 40);
    std::uniform_int_distribution<int> percent(0, 99);
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 "
                     "Times New Roman;}}\r\n{\\*\\generator Riched20 10.0.19041;}\\viewkind4\\uc1"
                     "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang1049 ";
    const int words = length(rng);
    const int paragraphs = percent(rng) < 15 ? 2 : 1;
    for (int p = 0; p < paragraphs; ++p) {
        for (int w = 0; w < words; ++w) {
            const int kind = percent(rng);
            // A space goes only between words, so a paragraph never starts with one.
            if (w > 0)
                rtf.append(' ');
            if (kind < 8) {
                rtf.append("\\i ").append(escaped(kWords[word(rng)])).append("\\i0 ");
            } else if (kind < 12) {
                rtf.append("x\\super 2\\nosupersub ");
            } else if (kind < 15) {
                rtf.append("H\\sub 2\\nosupersub O");
            } else if (kind < 17) {
                rtf.append("\\u8470? 5 & <7>");
            } else {
                rtf.append(escaped(kWords[word(rng)]));
            }
        }
        rtf.append("\\par\r\n");
    }
    // This closes the group opened by {\rtf1 in the header.
    rtf.append("}\r\n");
    return rtf;
}

const std::vector<QByteArray>& corpus()
{
    // The corpus is built on the first call and then shared by every registered case. The fixed
    // seed makes each mode convert exactly the same input on every run.
    static const std::vector<QByteArray> values = [] {
        std::mt19937 rng(20240611);
        std::vector<QByteArray> v;
        v.reserve(kValues);
        for (int i = 0; i < kValues; ++i)
            v.push_back(makeValue(rng));
        return v;
    }();
    return values;
}

void BM_RtfToText(benchmark::State& state)
{
    // Both values come from the Args pairs registered below: the run mode first, then the markup
    // flags.
    const int mode = static_cast<int>(state.range(0));
    const int markup = static_cast<int>(state.range(1));
    const std::vector<QByteArray>& values = corpus();
    // The input size is summed outside the timed loop, so the MB/s counter does not add to the
    // measured time.
    qint64 inputBytes = 0;
    for (const QByteArray& v : values)
        inputBytes += v.size();
    QByteArray out;
    for (auto _ : state) {
        // The buffer is emptied each iteration, so after the loop out holds the output of exactly
        // one pass over the corpus.
        out.resize(0);
        for (const QByteArray& v : values)
            bw::RtfToText(v, out, markup, mode);
        // This keeps the compiler from dropping the conversions as unused work.
        benchmark::DoNotOptimize(out.constData());
    }
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
    // elapsed time. For example, 3000 values over 10 iterations in 2 s reads as 15,000 values/s.
    state.counters["values/s"] = benchmark::Counter(static_cast<double>(values.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(inputBytes) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    // This uses the output size of the last iteration, taken as the same for every pass.
    state.counters["out_MB/s"] = benchmark::Counter(static_cast<double>(out.size()) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Arguments: output encoding (run mode), markup flags.
BENCHMARK(BM_RtfToText)
    ->ArgNames({"mode", "markup"})
    ->Args({bw::rmPreview, 0})
    ->Args({bw::rmPreview, 3})
    ->Args({bw::rmUnicode, 3})
    ->Args({bw::rmAnsi, 3})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
