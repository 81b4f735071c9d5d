// Generated journal issues for the benchmarks: a complete title record and articles of two
// authors in two languages, with titles, abstracts, keywords, references and a file.
#pragma once

#include "platform/Application.h"
#include "platform/Icons.h"
#include "platform/Modal.h"
#include "shell/AppForms.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

#include <iterator>
#include <random>

namespace bench {

// Before the application object: no display needed, and the web engine runs as root here.
inline void PrepareEnvironment()
{
    // Each setting is made only when the variable is unset, so a value already given in the run's
    // environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // This attribute is read when the application object is created, so it must be set before the
    // TApplication in RunWithForms is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Delivers what the program left for the event loop, as the loop does between two commands.
inline void Settle()
{
    // Posted events are delivered first, then processEvents handles whatever else is pending.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The program's forms made as main() makes them, a start folder of their own, then
// prepare(start folder) and the registered benchmarks; afterwards the project is cleared
// and the forms destroyed.
inline int RunWithForms(int argc, char** argv, const std::function<void(const QString&)>& prepare)
{
    // Must come before TApplication is constructed, since it sets environment variables and an
    // application attribute that the constructor reads.
    PrepareEnvironment();
    bw::TApplication app(argc, argv);
    bw::CreateForms();
    // The folder lives until RunWithForms returns, which is after the forms are destroyed, so the
    // benchmarks and prepare can write into it throughout.
    QTemporaryDir startDir;
    FormMain->StartDir = startDir.path();
    // prepare runs before benchmark::Initialize, so the handlers and settings it installs are in
    // place for every registered benchmark.
    prepare(startDir.path());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bw::setModalHandler({});
    FormMain->ClearProject();
    bw::DestroyForms();
    return 0;
}


// Shared with the marking benchmark's source text; the entries with '<' and '&' are characters
// that have special meaning in XML.
inline const char* const kWords[] = {
    "\\'cf\\'f0\\'e8\\'ec\\'e5\\'ed\\'e5\\'ed\\'e8\\'e5",  // Применение
    "\\'ec\\'e5\\'f2\\'ee\\'e4\\'e0",                      // метода
    "\\'fd\\'eb\\'e5\\'ec\\'e5\\'ed\\'f2\\'ee\\'e2",          // элементов
    "\\'ef\\'eb\\'e0\\'e7\\'ec\\'fb",                      // плазмы
    "\\'e4\\'eb\\'ff",                                    // для
    "waves", "plasma", "boundary", "layer", "<model>", "&", "2009",
};

// A value as the rich edit stores it: one paragraph of words, some in italic.
inline QByteArray Rtf(std::mt19937& rng, int words)
{
    // Inclusive bounds, so with twelve entries the index runs from 0 to 11.
    std::uniform_int_distribution<int> word(0, static_cast<int>(std::size(kWords)) - 1);
    // A draw below 10 out of 0..99 makes roughly one word in ten italic.
    std::uniform_int_distribution<int> percent(0, 99);
    // Every draw comes from the caller's rng, so the text depends on both the seed and the order
    // of calls.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}}"
                     "\r\n\\viewkind4\\uc1\\pard\\f0\\fs22 ";
    for (int i = 0; i < words; ++i) {
        // The italic draw is taken before the word draw, and both advance rng on every word.
        const bool italic = percent(rng) < 10;
        if (italic)
            rtf += "\\i ";
        rtf += kWords[word(rng)];
        if (italic)
            rtf += "\\i0";
        // A space follows every word, including the last one before \par.
        rtf += ' ';
    }
    rtf += "\\par\r\n}\r\n";
    return rtf;
}

// Attaches a new TMyData to a child of parent, or to a root when parent is nullptr; a nonzero
// flagInfo gives it the value icon, zero gives the field icon.
inline TTreeNode* Node(TTreeView* tree, TTreeNode* parent, const QString& text, int placeIndex, int flagInfo,
                const QByteArray& content = QByteArray())
{
    auto* data = new TMyData;
    data->PlaceIndex = placeIndex;
    data->FlagInfo = flagInfo;
    data->Content = content;
    TTreeNode* node = tree->AddChild(parent, text, data);
    node->SetImageIndex(flagInfo ? imgValue : imgField);
    return node;
}

// Builds a field node with exactly one value child (PlaceIndex 1, FlagInfo 1) that holds rtf, and
// returns the field rather than the value.
inline TTreeNode* FieldValue(TTreeView* tree, TTreeNode* parent, const QString& key, int placeIndex, const QString& label,
                      const QByteArray& rtf)
{
    TTreeNode* field = Node(tree, parent, key, placeIndex, 0);
    Node(tree, field, label, 1, 1, rtf);
    return field;
}

// The text goes in through toLatin1 without any RTF escaping, so callers pass plain ASCII only.
inline QByteArray PlainRtf(const QString& ascii)
{
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\r\n"
           "\\viewkind4\\uc1\\pard\\f0\\fs22 "
        + ascii.toLatin1() + "\\par\r\n}\r\n";
}

// The issue: a complete title record and articles of two authors in two languages.
inline void BuildIssue(int articles)
{
    // Starts from an empty project, so repeated calls replace the previous issue instead of adding
    // to it.
    FormMain->ClearProject();
    FormMain->TypeProject = QStringLiteral("журнал");
    // Seeded with the article count, so a given size always yields the same texts; BuildIssue(50)
    // twice produces identical issues.
    std::mt19937 rng(articles);
    TTreeView* t = FormTree->TV_Title;
    FieldValue(t, nullptr, QStringLiteral("ISSN/Код Velk"), 4, QStringLiteral("12345678"), PlainRtf("12345678"));
    TTreeNode* journal = Node(t, nullptr, QStringLiteral("Журнал [RUS]"), 37, 0);
    FieldValue(t, journal, QStringLiteral("Название"), 4, QStringLiteral("j"), Rtf(rng, 4));
    FieldValue(t, nullptr, QStringLiteral("Номер тома"), 70, QStringLiteral("12"), PlainRtf("12"));
    FieldValue(t, nullptr, QStringLiteral("Номер выпуска"), 103, QStringLiteral("3"), PlainRtf("3"));
    FieldValue(t, nullptr, QStringLiteral("Дата издания"), 202, QStringLiteral("2009"), PlainRtf("2009"));
    // Ten pages per article: 50 articles give "1-500".
    const QString pages = QStringLiteral("1-%1").arg(articles * 10);
    FieldValue(t, nullptr, QStringLiteral("Страницы"), 235, pages, PlainRtf(pages));
    FieldValue(t, nullptr, QStringLiteral("Исполнитель"), 301, QStringLiteral("op"), PlainRtf("op"));

    // PageControl1's signals stay blocked while the tabs are added, and are unblocked when block
    // goes out of scope at the end of the function.
    const QSignalBlocker block(FormTree->PageControl1);
    for (int n = 1; n <= articles; ++n) {
        auto* page = new TPageArticle(FormMain);
        FormTree->PageControl1->addTab(page, bw::ImageList2(imgArticleTab), QString::number(n));
        TTreeView* a = page->TV_Article;
        // Article n covers pages 10n-9 to 10n; for n=3 that is "21-30", which stays inside the
        // issue's range.
        const QString range = QStringLiteral("%1-%2").arg(n * 10 - 9).arg(n * 10);
        FieldValue(a, nullptr, QStringLiteral("Страницы"), 37, range, PlainRtf(range));
        Node(a, nullptr, QStringLiteral("Тип статьи  [RAR] - Научная статья"), 70, 0);
        // Two authors, each with a RUS and an ENG name group holding four fields apiece.
        for (int number = 1; number <= 2; ++number) {
            TTreeNode* author = Node(a, nullptr, QStringLiteral("Автор [%1]").arg(number), 103, 0);
            for (const char* lang : {"RUS", "ENG"}) {
                TTreeNode* names = Node(a, author, QStringLiteral("Транслитерация [%1]").arg(QLatin1String(lang)), 1, 0);
                FieldValue(a, names, QStringLiteral("Фамилия"), 70, QStringLiteral("s"), Rtf(rng, 1));
                FieldValue(a, names, QStringLiteral("Имя Отчество"), 103, QStringLiteral("i"), PlainRtf("A.B."));
                FieldValue(a, names, QStringLiteral("Место работы"), 136, QStringLiteral("w"), Rtf(rng, 8));
                FieldValue(a, names, QStringLiteral("Email"), 169, QStringLiteral("e"), PlainRtf("a@example.org"));
            }
        }
        for (const char* lang : {"RUS", "ENG"}) {
            FieldValue(a, nullptr, QStringLiteral("Заглавие [%1]").arg(QLatin1String(lang)), 169, QStringLiteral("t"),
                       Rtf(rng, 12));
        }
        for (const char* lang : {"RUS", "ENG"}) {
            FieldValue(a, nullptr, QStringLiteral("Аннотация [%1]").arg(QLatin1String(lang)), 202, QStringLiteral("a"),
                       Rtf(rng, 120));
        }
        FieldValue(a, nullptr, QStringLiteral("Код УДК"), 268, QStringLiteral("533.9"), PlainRtf("533.9"));
        for (const char* lang : {"RUS", "ENG"}) {
            // Each language's keyword group gets five two-word values.
            TTreeNode* group = Node(a, nullptr, QStringLiteral("Ключевые слова [%1]").arg(QLatin1String(lang)), 301, 0);
            for (int k = 0; k < 5; ++k)
                Node(a, group, QStringLiteral("k"), 1, 1, Rtf(rng, 2));
        }
        TTreeNode* files = Node(a, nullptr, QStringLiteral("Файлы"), 400, 0);
        const QString pdf = QStringLiteral("a%1.pdf").arg(n);
        FieldValue(a, files, QStringLiteral("PDF"), 400, pdf, PlainRtf(pdf));
        TTreeNode* references = Node(a, nullptr, QStringLiteral("Ссылки"), 438, 0);
        // Fifteen references per article, each a 25-word value directly under the group.
        for (int r = 0; r < 15; ++r)
            Node(a, references, QStringLiteral("r"), 1, 1, Rtf(rng, 25));
    }
}

}  // namespace bench
