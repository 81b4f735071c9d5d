#include "export/UnitError.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <functional>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

namespace {

// Takes the place of the desktop's viewer for file URLs.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
public Q_SLOTS:
    void open(const QUrl& url) { Opened << url; }
};

}  // namespace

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
        const char* runs;
    };
    const Case cases[] = {
        {"TitleJournal", "журнал", false, [] { FormMain->NPreViewArticleHTML->trigger(); }, rmPreview, "титульного листа журнала"},
        {"TitleBook", "книга", false, [] { FormMain->tbPreViewHTML->trigger(); }, rmPreview, "титульного листа книги"},
        {"ArticleJournal", "журнал", true, [] { FormMain->NPreViewArticleHTML->trigger(); }, rmPreview, "«Просмотр статьи»"},
        {"ArticleBook", "книга", true, [] { FormMain->tbPreViewHTML->trigger(); }, rmPreview, "«Просмотр статьи»"},
        {"IssueJournal", "журнал", true, [] { FormMain->NPreViewContent->trigger(); }, rmPreview, "выпуска журнала"},
        {"ContentBook", "книга", false, [] { FormMain->tbPreViewIssue->trigger(); }, rmPreview, "оглавления книги"},
        {"CheckJournal", "журнал", true, [] { FormMain->NFindError->trigger(); }, rmTest, "XML журнала"},
        {"CheckBook", "книга", false, [] { FormMain->tbFindError->trigger(); }, rmTest, "XML книги"},
        {"UnicodeJournal", "журнал", false, [] { FormMain->tbRunXML_unicode->trigger(); }, rmUnicode, "XML журнала"},
        {"UnicodeBook", "книга", true, [] { FormMain->NRunXML_UNICODE->trigger(); }, rmUnicode, "XML книги"},
        // The "ansi" items stay disabled; their handler is complete all the same.
        {"AnsiJournal", "журнал", false, [] { FormMain->NRunXML_ANSIClick(FormMain->NRunXML_ANSI); }, rmAnsi, "XML журнала"},
        {"AnsiBook", "книга", false, [] { FormMain->NRunXML_ANSIClick(FormMain->tbRunXML_ansi); }, rmAnsi, "XML книги"},
        // A kind other than "журнал" is a book.
        {"OtherKindIsBook", "Журнал", false, [] { FormMain->NFindError->trigger(); }, rmTest, "XML книги"},
    };
    for (const Case& c : cases) {
        bw::test::ResetProject();
        FormMain->TypeProject = QString::fromUtf8(c.kind);
        if (c.articlePage)
            AddArticlePage();
        FormError->Mode = (c.mode + 1) % 4;
        QStringList said;
        int modeWhenRun = -1;
        setModalHandler([&](ModalRequest& r) {
            said << r.text;
            modeWhenRun = FormError->Mode;
            return IDOK;
        });
        c.command();
        setModalHandler({});
        ASSERT_EQ(said.size(), 1) << c.name;
        EXPECT_TRUE(said[0].contains(QString::fromUtf8(c.runs))) << c.name << ": " << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QStringLiteral("недоступна"))) << c.name;
        EXPECT_EQ(modeWhenRun, c.mode) << c.name;
    }
}

TEST_F(Dispatch, HelpOpensTheInstalledFileOrSaysThereIsNone)
{
    const QString startDir = FormMain->StartDir;
    FormMain->StartDir = tempDir.path();
    UrlCatcher viewer;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    {
        ModalScript script;
        script.message(QStringLiteral("Файл справки не установлен"));
        FormMain->N14->trigger();
    }
    EXPECT_TRUE(viewer.Opened.isEmpty());

    const QString helpFile = QDir(tempDir.path()).filePath(QStringLiteral("HelpBrindlewick.hlp"));
    QFile file(helpFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    {
        ModalScript script;  // no message
        FormMain->N14->trigger();
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    FormMain->StartDir = startDir;
    ASSERT_EQ(viewer.Opened.size(), 1);
    EXPECT_EQ(viewer.Opened[0], QUrl::fromLocalFile(helpFile));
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
    FormMain->Modified = 1;
    ModalScript script;
    script.messageBox(QStringLiteral("Сохранить текущий проект?"), IDCANCEL);
    FormMain->N_exit->trigger();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Asked().size(), 1);
    EXPECT_TRUE(FormMain->isVisible());
}

#include "Dispatch_test.moc"
