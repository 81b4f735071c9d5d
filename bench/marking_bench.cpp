// A long marking session: values taken from an RTF source page, stored by the put rule of
// the marking engine (capture to the clipboard, paste into the value editor, label, RTF)
// and deleted again by the tree window's delete command, thousands of times in one
// program, with the events of each step delivered in between as the event loop would.
// Prints values per second, how much the process's resident memory and the heap in use
// grew per value (after a warm-up that fills the caches), what a stored value holds while
// it is in the tree, and the undo steps left on the source page; asserts nothing.
//
// BM_PutAndDelete: each value is stored, corrected in the value editor and deleted.
// BM_StoreThenDelete: a tree full of values (one per field), then all of them deleted.
#include "BenchIssue.h"
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "platform/Application.h"
#include "platform/Modal.h"
#include "shell/AppForms.h"
#include "shell/UnitPageSourceRTF.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int kParagraphs = 300;
constexpr int kWarmUp = 200;

// Resident memory of the process in kilobytes.
double residentKb()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// A source document of numbered paragraphs: words in two languages, some in italic.
QByteArray sourceRtf()
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> word(0, static_cast<int>(std::size(bench::kWords)) - 1);
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}}"
                     "\r\n\\viewkind4\\uc1\\pard\\f0\\fs22 ";
    for (int p = 0; p < kParagraphs; ++p) {
        rtf += QByteArray::number(p + 1) + ". ";
        for (int w = 0; w < 12; ++w) {
            const bool italic = w % 5 == 3;
            rtf += italic ? "\\i " : "";
            rtf += bench::kWords[word(rng)];
            rtf += italic ? "\\i0 " : " ";
        }
        rtf += "\\par\r\n";
    }
    rtf += "}\r\n";
    return rtf;
}

TPageSourceRTF* g_source = nullptr;

// The operator's answers: the value editor turns the value's case and saves it, every
// question (the delete's confirmation) is answered with OK.
void answerOk()
{
    bw::setModalHandler([](bw::ModalRequest& r) {
        if (r.kind == bw::ModalKind::Form && r.form == FormEdit) {
            FormEdit->BitBtnCaseClick();
            FormEdit->bbOkClick();
            return FormEdit->ModalResult();
        }
        return int(bw::IDOK);
    });
}

// Opens the source through "Открыть RTF", as the operator does.
void openSource(const QString& dir)
{
    g_source = nullptr;
    const QString path = dir + QStringLiteral("/source.rtf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(sourceRtf()) < 0)
        return;
    file.close();
    bw::setModalHandler([&path](bw::ModalRequest& r) {
        r.fileName = path;
        return 1;
    });
    FormMain->NSourceOpenClick(FormMain->NRTF);
    answerOk();
    g_source = qobject_cast<TPageSourceRTF*>(FormMain->PageControlSource->currentWidget());
}

// Selects paragraph n of the source and presses a field button: the capture at mouse-down,
// then the put rule.
TTreeNode* putParagraph(int n, const QString& key, int placeIndex)
{
    const QTextBlock block = g_source->RichEdit->document()->findBlockByNumber(n % kParagraphs);
    g_source->RichEdit->SetSelection(block.position(), block.length() - 1);
    FormInstrument->AppendMode = 0;
    FormInstrument->sbVolumeMouseDown(nullptr);
    TTreeNode* value = FormInstrument->PutValue(nullptr, key, placeIndex, QString());
    bench::Settle();
    return value;
}

// The tree window's "Редактировать элемент" on a value: the value editor, saved.
void editValue(TTreeNode* value)
{
    FormTree->CurrentTree()->Select(value);
    FormTree->N_EditNodeClick(FormTree->N_EditNode);
    bench::Settle();
}

// The tree window's "Удалить элемент" on the node (the question answered with OK).
void deleteNode(TTreeNode* node)
{
    FormTree->CurrentTree()->Select(node);
    FormTree->N_DelNodeClick(FormTree->N_DelNode);
    bench::Settle();
}

// Bytes the heap has handed out and not had back (big blocks are mapped on their own).
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Memory at the start of the measured part of a session.
struct Baseline
{
    double rssKb = residentKb();
    double heap = heapInUse();
};

void setCounters(benchmark::State& state, double values, const Baseline& start)
{
    state.counters["values/s"] = benchmark::Counter(values, benchmark::Counter::kIsRate);
    state.counters["RSS_MB"] = residentKb() / 1024.0;
    state.counters["RSS_growth_B/value"] = (residentKb() - start.rssKb) * 1024.0 / values;
    state.counters["heap_growth_B/value"] = (heapInUse() - start.heap) / values;
    // The grey of each capture stays out of the source page's undo history.
    state.counters["source_undo_steps"] = g_source->RichEdit->document()->availableUndoSteps();
}

void BM_PutAndDelete(benchmark::State& state)
{
    FormMain->ClearProject();
    openSource(FormMain->StartDir);
    if (!g_source) {
        state.SkipWithError("source not opened");
        return;
    }
    const QString key = QStringLiteral("Заглавие [RUS]");
    auto session = [&key](int n) {
        TTreeNode* value = putParagraph(n, key, 169);
        editValue(value);
        deleteNode(value);
    };
    for (int i = 0; i < kWarmUp; ++i)
        session(i);
    const Baseline start;
    int n = 0;
    for (auto _ : state)
        session(n++);
    setCounters(state, n, start);
    FormMain->ClearProject();
    bench::Settle();
}

void BM_StoreThenDelete(benchmark::State& state)
{
    const int values = static_cast<int>(state.range(0));
    FormMain->ClearProject();
    openSource(FormMain->StartDir);
    if (!g_source) {
        state.SkipWithError("source not opened");
        return;
    }
    // One field per value: the put rule takes only a category's first value.
    QStringList keys;
    for (int i = 0; i < values; ++i)
        keys << QStringLiteral("Поле %1").arg(i + 1, 4, 10, QLatin1Char('0'));
    auto store = [&] {
        for (int i = 0; i < values; ++i)
            putParagraph(i, keys[i], i + 1);
    };
    auto deleteAll = [] {
        TTreeView* tree = FormTree->CurrentTree();
        while (tree->RootCount() > 0)
            deleteNode(tree->Root(tree->RootCount() - 1)->Item(0));
    };
    store();  // warm-up
    deleteAll();
    const Baseline start;
    double held = 0;
    int rounds = 0;
    for (auto _ : state) {
        store();
        held = std::max(held, heapInUse() - start.heap);
        deleteAll();
        ++rounds;
    }
    setCounters(state, static_cast<double>(rounds) * values, start);
    // What a stored value costs while it is in the tree.
    state.counters["held_B/value"] = held / values;
    FormMain->ClearProject();
    bench::Settle();
}

BENCHMARK(BM_PutAndDelete)->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StoreThenDelete)->Arg(500)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithForms(argc, argv, [](const QString&) {
        FormMain->show();
        bench::Settle();
        answerOk();
    });
}
