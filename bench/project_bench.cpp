// Times the project commands on generated journal issues of 1000, 2000 and 3000 articles,
// with the main window shown as the operator sees it: "Открыть проект" (from an empty
// program), "Сохранить" and "Новая статья" repeated up to the article count, each
// including the events Qt posts for later (layouts), and closing a project of that size.
// Prints the time and articles per second; asserts nothing.
#include "BenchIssue.h"
#include "export/UnitError.h"
#include "platform/Application.h"
#include "platform/Modal.h"
#include "shell/AppForms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString g_dir;

QString projectPath(int articles)
{
    return g_dir + QStringLiteral("/issue%1.kiv").arg(articles);
}

// The file of the issue, written once per size by the program's own save.
const QString& projectFile(int articles)
{
    static QMap<int, QString> files;
    auto it = files.find(articles);
    if (it == files.end()) {
        bench::BuildIssue(articles);
        FormMain->SaveProjectFile(projectPath(articles), QStringLiteral("Сохранение проекта ..."));
        FormMain->ClearProject();
        bench::Settle();
        it = files.insert(articles, projectPath(articles));
    }
    return *it;
}

void setArticleCounter(benchmark::State& state, int articles)
{
    state.counters["articles/s"] =
        benchmark::Counter(static_cast<double>(articles) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_ProjectOpen(benchmark::State& state)
{
    const int articles = static_cast<int>(state.range(0));
    const QString file = projectFile(articles);
    for (auto _ : state) {
        state.PauseTiming();
        FormMain->ClearProject();
        bench::Settle();
        state.ResumeTiming();
        // The open dialog answers with the file, the question for a source is cancelled.
        bw::setModalHandler([&file](bw::ModalRequest& r) {
            if (r.kind == bw::ModalKind::OpenFile && r.text == QStringLiteral("Загрузить проект")) {
                r.fileName = file;
                return 1;
            }
            return r.kind == bw::ModalKind::OpenFile ? 0 : int(bw::IDOK);
        });
        FormMain->NOpenProjectClick(FormMain->NOpenProject);
        bench::Settle();
    }
    bw::setModalHandler({});
    state.counters["pages"] = FormTree->PageControl1->count();
    setArticleCounter(state, articles);
}

void BM_ProjectSave(benchmark::State& state)
{
    const int articles = static_cast<int>(state.range(0));
    bench::BuildIssue(articles);
    FormMain->ProjectFileName = g_dir + QStringLiteral("/saved.kiv");
    FormMain->Modified = 1;
    bench::Settle();
    for (auto _ : state) {
        FormMain->NSaveProjectClick(FormMain->NSaveProject);
        bench::Settle();
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(FormMain->ProjectFileName).size());
    setArticleCounter(state, articles);
    FormMain->ClearProject();
}

void BM_NewArticles(benchmark::State& state)
{
    const int articles = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        FormMain->ClearProject();
        bench::Settle();
        state.ResumeTiming();
        // One click after the other, with the events of each click delivered in between.
        for (int i = 0; i < articles; ++i) {
            FormMain->NArticleNewClick(FormMain->NArticleNew);
            bench::Settle();
        }
    }
    setArticleCounter(state, articles);
    FormMain->ClearProject();
}

// One more article on a project of the given size.
void BM_NewArticleOnProject(benchmark::State& state)
{
    const int articles = static_cast<int>(state.range(0));
    bench::BuildIssue(articles);
    bench::Settle();
    for (auto _ : state) {
        FormMain->NArticleNewClick(FormMain->NArticleNew);
        bench::Settle();
    }
    FormMain->ClearProject();
    bench::Settle();
}

void BM_ProjectClose(benchmark::State& state)
{
    const int articles = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        bench::BuildIssue(articles);
        bench::Settle();
        state.ResumeTiming();
        FormMain->ClearProject();
        bench::Settle();
    }
    setArticleCounter(state, articles);
}

#define BW_PROJECT_SIZES ->Arg(1000)->Arg(2000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime()
// A few runs each, so that one slow first run does not stand for the figure.
BENCHMARK(BM_ProjectOpen) BW_PROJECT_SIZES->Iterations(3);
BENCHMARK(BM_ProjectSave) BW_PROJECT_SIZES->Iterations(3);
BENCHMARK(BM_NewArticles) BW_PROJECT_SIZES;
BENCHMARK(BM_NewArticleOnProject)->Arg(1000)->Arg(3000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectClose) BW_PROJECT_SIZES->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithForms(argc, argv, [](const QString& startDir) {
        g_dir = startDir;
        FormMain->show();
        bench::Settle();
        TFormError::MakeXmlPage = [](QWidget* owner) { return new QWidget(owner); };
        bw::setModalHandler(
            [](bw::ModalRequest& r) { return r.kind == bw::ModalKind::Form ? int(bw::mrCancel) : int(bw::IDOK); });
    });
}
