/*
 * Tests how main-window commands are dispatched. Each run command, whether preview, check or XML
 * output, must first set FormError's mode and then produce exactly one file in the start folder,
 * named by the project kind and by whether an article page exists. The help command must hand the
 * help file to xdg-open, found on PATH, with no descriptors of the program other than its standard
 * streams. The About and group marking commands must open their forms modally, and Exit must ask
 * once whether to save.
 */
#include "export/UnitError.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"
#include "support/Descriptors.h"
#include "support/StandIns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>
#include <functional>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

class Dispatch : public AppFixture {};

TEST_F(Dispatch, EachRunCommandWritesItsModeThenRunsWhatFitsKindAndPage)
{
    struct Case
    {
        const char* name;
        const char* kind;
        bool articlePage;
        std::function<void()> command;
        int mode;
        // Each case runs with a fresh temporary start folder, so the listing at 313 holds only
        // what this command wrote.
        const char* file;  // what the chosen writer or preview leaves in the start folder
    };
    const Case cases[] = {
        {"TitleJournal", "журнал", false, [] { FormMain->NPreViewArticleHTML->trigger(); }, rmPreview, "view_title.html"},
        {"TitleBook", "книга", false, [] { FormMain->tbPreViewHTML->trigger(); }, rmPreview, "view_title.html"},
        {"ArticleJournal", "журнал", true, [] { FormMain->NPreViewArticleHTML->trigger(); }, rmPreview, "view_article.html"},
        {"ArticleBook", "книга", true, [] { FormMain->tbPreViewHTML->trigger(); }, rmPreview, "view_article.html"},
        {"IssueJournal", "журнал", true, [] { FormMain->NPreViewContent->trigger(); }, rmPreview, "view_issue.html"},
        {"ContentBook", "книга", false, [] { FormMain->tbPreViewIssue->trigger(); }, rmPreview, "view_content.html"},
        {"CheckJournal", "журнал", true, [] { FormMain->NFindError->trigger(); }, rmTest, "journal_test.xml"},
        {"CheckBook", "книга", false, [] { FormMain->tbFindError->trigger(); }, rmTest, "book_test.xml"},
        {"UnicodeJournal", "журнал", false, [] { FormMain->tbRunXML_unicode->trigger(); }, rmUnicode, "journal_unicode.xml"},
        {"UnicodeBook", "книга", true, [] { FormMain->NRunXML_UNICODE->trigger(); }, rmUnicode, "book_unicode.xml"},
        // The "ansi" items stay disabled; their handler is complete all the same.
        {"AnsiJournal", "журнал", false, [] { FormMain->NRunXML_ANSIClick(FormMain->NRunXML_ANSI); }, rmAnsi, "journal_ansi.xml"},
        {"AnsiBook", "книга", false, [] { FormMain->NRunXML_ANSIClick(FormMain->tbRunXML_ansi); }, rmAnsi, "book_ansi.xml"},
        // A kind other than "журнал" is a book.
        {"OtherKindIsBook", "Журнал", false, [] { FormMain->NFindError->trigger(); }, rmTest, "book_test.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the project so articles and state left by the previous case do not decide which
        // writer runs.
        bw::test::ResetProject();
        QTemporaryDir start;
        FormMain->StartDir = start.path();
        FormMain->TypeProject = QString::fromUtf8(c.kind);
        if (c.articlePage)
            AddArticlePage();
        // For modes 0 to 3, (m + 1) % 4 always differs from m, so the check at 312 proves that the
        // command itself wrote the mode.
        FormError->Mode = (c.mode + 1) % 4;
        // An empty project: the runs report their errors; every question is answered.
        setModalHandler([](ModalRequest& r) { return r.kind == ModalKind::MessageBox ? IDOK : 0; });
        c.command();
        // Cleared so the handler does not carry over into later cases or tests.
        setModalHandler({});
        EXPECT_EQ(FormError->Mode, c.mode);
        EXPECT_EQ(QDir(start.path()).entryList(QDir::Files), QStringList{QString::fromLatin1(c.file)});
    }
}

// The help file goes to the desktop's opener, which gets nothing of the program but its
// standard streams (a stand-in first on PATH reports its argument and descriptors); no
// file, or no opener, is said.
TEST_F(Dispatch, HelpOpensTheInstalledFileOrSaysThereIsNone)
{
    // Holds descriptors open that a child could inherit. The opener's listing must then show none
    // of them, which the check at 358 confirms.
    const bw::test::InheritableDescriptors held;
    ASSERT_TRUE(held.Made());
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString report = bin.filePath(QStringLiteral("opened.txt"));
    ASSERT_TRUE(bw::test::WriteScript(bin.filePath(QStringLiteral("xdg-open")), bw::test::StandInOpener(report)));
    const QByteArray path = qgetenv("PATH");
    const QString startDir = FormMain->StartDir;
    FormMain->StartDir = tempDir.path();
    // Restores PATH and StartDir on every way out, including an ASSERT that fails.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        FormMain->StartDir = startDir;
    });
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    {
        ModalScript script;
        script.message(QStringLiteral("Файл справки не установлен"));
        FormMain->N14->trigger();
    }
    // When the help file is missing, the opener is never started.
    EXPECT_FALSE(QFileInfo::exists(report));

    // An empty file is enough, since only the file's existence and path matter.
    const QString helpFile = QDir(tempDir.path()).filePath(QStringLiteral("HelpBrindlewick.hlp"));
    QFile file(helpFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    {
        ModalScript script;  // no message
        FormMain->N14->trigger();
    }
    // The opener runs on its own, so the test polls for its report for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(report); }, 10000)) << "the opener never ran";
    QFile opened(report);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    const QString listing = QString::fromLocal8Bit(opened.readAll());
    // The first line of the report is the path the opener received.
    EXPECT_TRUE(listing.startsWith(helpFile + QLatin1Char('\n'))) << listing.toStdString();
    const bw::test::DescriptorListing descriptors = bw::test::ReadDescriptorListing(listing);
    EXPECT_TRUE(descriptors.listed) << listing.toStdString();
    EXPECT_TRUE(descriptors.foreign.isEmpty()) << listing.toStdString();

    // No opener on this desktop.
    qputenv("PATH", QFile::encodeName(bin.filePath(QStringLiteral("none"))));
    ModalScript script;
    script.message(QStringLiteral("Не удалось открыть файл справки"));
    FormMain->N14->trigger();
    EXPECT_TRUE(script.Done());
}

TEST_F(Dispatch, AboutAndGroupMarkingShowTheirFormsModally)
{
    ModalScript script;
    script.form(QStringLiteral("FormAbout"), [](ModalRequest&) { return mrOk; })
        .form(QStringLiteral("FormGroupSectoring"), [](ModalRequest&) { return mrCancel; });
    FormMain->NAbout->trigger();
    FormMain->NGroupSectoringClick(FormMain->NGroupSectoring);
    EXPECT_TRUE(script.Done());
}

TEST_F(Dispatch, ExitAsksTheCloseQuestionOnceAndCancelKeepsTheProgram)
{
    // The project is marked modified so that Exit has to ask about saving.
    FormMain->Modified = 1;
    ModalScript script;
    script.messageBox(QStringLiteral("Сохранить текущий проект?"), IDCANCEL);
    FormMain->N_exit->trigger();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Asked().size(), 1);
    // Cancel keeps the program running and the main window visible.
    EXPECT_TRUE(FormMain->isVisible());
}
