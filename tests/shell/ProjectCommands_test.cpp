// The project commands: new, open, save, save as, auto-save, the close query and clearing.
#include "export/UnitError.h"
#include "marking/UnitInstrument.h"
#include "platform/core/FileWriter.h"
#include "platform/core/SystemErrors.h"
#include "shell/ProjectFile.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"
#include "support/FifoGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <optional>

using namespace bw;
using bw::test::AppFixture;
using bw::test::FifoGuard;
using bw::test::ModalScript;

namespace {

// Start of the window title; the tests append the project kind, " ]  - " and the project's file
// name, or "Безымянный" when the project has no file, e.g. kCaption + "журнал ]  - issue.kiv".
const QString kCaption = QStringLiteral("Brindlewick 3  - [ ");

// Gives an empty array when the file cannot be opened, so a missing file and an empty file compare
// equal here.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from this helper on failure; the calling test goes on,
// with the file not written.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Root texts of the title tree and of each article, "page:text".
QStringList roots()
{
    // A project built by makeProject gives two entries, one prefixed "0:" from the title tree and
    // one prefixed "1:" from its single article; an empty project gives none.
    QStringList out;
    for (int page = 0; page < FormTree->PageControl1->count(); ++page) {
        // Page 0 of PageControl1 is the title tree; every later page is an article, reached
        // through Article(page).
        TTreeView* t = page == 0 ? FormTree->TV_Title : FormTree->Article(page)->TV_Article;
        for (int i = 0; i < t->RootCount(); ++i)
            out << QStringLiteral("%1:%2").arg(page).arg(t->Root(i)->Text());
    }
    return out;
}

}  // namespace

// Fixture for the project commands: each test builds a project in the shared main window, scripts
// the dialogs and message boxes the command raises, and checks the window state and the files in
// tempDir.
class ProjectCommands : public AppFixture
{
protected:
    // Each test starts from an empty, unnamed project whose kind is shown in the caption and the
    // kind panel, so no tree content or file name carries over from an earlier test.
    void SetUp() override
    {
        AppFixture::SetUp();
        FormMain->ClearProject();
        FormMain->UpdateCaption();
        FormMain->pTypeProject->setText(FormMain->TypeProject);
    }

    // Opening and saving change what the shared reset does not restore.
    void TearDown() override
    {
        // ClearProject comes before UpdateCaption so the caption shows the unnamed project.
        // LastSourceFileName is set by a successful open and is cleared here.
        FormMain->ClearProject();
        FormMain->TypeProject = QStringLiteral("журнал");
        FormMain->pTypeProject->setText(FormMain->TypeProject);
        FormMain->LastSourceFileName.clear();
        FormMain->UpdateCaption();
        AppFixture::TearDown();
    }

    // Every file a test reads or writes is placed in the fixture's tempDir.
    QString path(const QString& name) const { return tempDir.filePath(name); }

    // A project in the window: one title field and one article with one field.
    static void makeProject(const QString& kind, const QString& fileName, bool modified)
    {
        // ClearProject leaves the kind alone, so the kind is set afterwards, both in TypeProject
        // and in the panel that shows it.
        FormMain->ClearProject();
        FormMain->TypeProject = kind;
        FormMain->pTypeProject->setText(kind);
        AddNode(FormTree->TV_Title, nullptr, QStringLiteral("Название журнала [RUS]"), 10, 0);
        AddArticlePage();
        AddNode(FormTree->CurrentTree(), nullptr, QStringLiteral("Раздел [RUS]"), 5, 0);
        FormMain->ProjectFileName = fileName;
        FormMain->UpdateCaption();
        // Modified is set last, so whatever the earlier steps did to it, the flag ends as the
        // caller asked.
        FormMain->Modified = modified;
    }

    // Right after a project is opened the source command asks for a document: through its
    // own open dialog, or with a notice while that command is not available. The answer
    // cancels either. Must be called before the script is made.
    static void expectSourceCommand(ModalScript& script, ModalKind kind)
    {
        // The empty file name answers the dialog as cancelled; the notice variant is answered by
        // its text alone.
        if (kind == ModalKind::OpenFile)
            script.openFile(QString());
        else
            script.message(QStringLiteral("Открыть источник"));
    }
    // Runs the source command once with a handler that records the kind of the request it makes
    // and answers 0. Message stays the result when no request is seen. The handler is removed
    // before returning.
    static ModalKind sourceCommandKind()
    {
        ModalKind kind = ModalKind::Message;
        setModalHandler([&kind](ModalRequest& r) {
            kind = r.kind;
            return 0;
        });
        FormMain->NSourceOpenClick(FormMain->NSourceOpen);
        setModalHandler({});
        return kind;
    }
    // "Открыть проект" with the file chosen in its dialog, the source question cancelled;
    // gives what was asked.
    static QStringList openThroughCommand(const QString& file)
    {
        // The probe runs before the ModalScript below is made, so its request is handled by the
        // temporary handler.
        const ModalKind sourceKind = sourceCommandKind();
        ModalScript script;
        // Queued in the order the open command raises them: first its file dialog, then the source
        // request.
        script.openFile(file);
        expectSourceCommand(script, sourceKind);
        FormMain->NOpenProjectClick(FormMain->NOpenProject);
        // The texts of the requests, in the order they were made; the open dialog's text
        // "Загрузить проект" comes first.
        return script.Asked();
    }

    // The one request a command makes, answered by cancelling it.
    template <typename Command>
    static ModalRequest firstRequest(Command command)
    {
        // Each request overwrites seen, so the last one is returned. The count check makes sure it
        // was also the only one. Answering 0 cancels dialogs, which keeps the command from
        // changing the project.
        ModalRequest seen;
        int count = 0;
        setModalHandler([&](ModalRequest& r) {
            seen = r;
            ++count;
            return 0;
        });
        command();
        setModalHandler({});
        EXPECT_EQ(count, 1);
        return seen;
    }
};

// Table-driven: each row builds the old project, scripts the save question and the dialogs that
// follow, triggers one "new project" action, and checks whether the old project was kept or
// replaced by an empty one of the new kind.
TEST_F(ProjectCommands, NewProjectPaths)
{
    const QString named = path("issue.kiv");
    // The save question names only the file name, e.g. "issue.kiv", not the full path. An unnamed
    // project gets the generic question instead.
    const struct
    {
        const char* name;
        QAction* sender;
        QString kind;      // of the project before
        QString file;      // of the project before
        bool modified;
        QString question;  // empty: none asked
        int answer;
        bool saveAsCancelled;  // Yes on an unnamed project opens save as
        QString kindAfter;
        bool kept;  // the old project stays
    } cases[] = {
        {"new book over a modified journal, Cancel", FormMain->NNewProject_Book, "журнал", named, true,
         "Сохранить проект issue.kiv?", IDCANCEL, false, "журнал", true},
        {"new project over a modified unnamed one, Yes, save as cancelled", FormMain->NNewProject_Journal, "журнал",
         "", true, "Сохранить текущий проект?", IDYES, true, "журнал", true},
        {"tool button over an unchanged book", FormMain->tbNewProject, "книга", "", false, "", 0, false, "книга", false},
        {"new journal over a modified book, No", FormMain->NNewProject_Journal, "книга", named, true,
         "Сохранить проект issue.kiv?", IDNO, false, "журнал", false},
        {"new book over a modified named journal, Yes", FormMain->NNewProject_Book, "журнал", named, true,
         "Сохранить проект issue.kiv?", IDYES, false, "книга", false},
        {"Yes, but the save fails", FormMain->NNewProject_Book, "журнал", path("missing/issue.kiv"), true,
         "Сохранить проект issue.kiv?", IDYES, false, "журнал", true},
    };
    // Row 6: Yes tries to save to a file in a folder that does not exist. The save fails, a notice
    // follows, and the old project stays with its name and its Modified flag.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first, so the existence check at the end sees only what this row
        // saved.
        QFile::remove(named);
        makeProject(c.kind, c.file, c.modified);
        const QStringList before = roots();
        const QString captionBefore = FormMain->windowTitle();
        {
            ModalScript script;
            // Requests are queued in the order they come: the save question, then the save-as
            // dialog for an unnamed project, then the failure notice for the unwritable path.
            if (!c.question.isEmpty())
                script.messageBox(c.question, c.answer);
            if (c.saveAsCancelled)
                script.saveFile(QString());
            if (c.file.contains("missing"))
                script.messageBox(QStringLiteral("Не удалось сохранить проект"), IDOK);
            c.sender->trigger();
            if (!c.question.isEmpty()) {
                // Only the first request is compared by text here; the script answers the rest.
                EXPECT_EQ(script.Asked().value(0), c.question);
            }
        }
        EXPECT_EQ(FormMain->TypeProject, c.kindAfter);
        EXPECT_EQ(FormMain->pTypeProject->text(), c.kindAfter);
        if (c.kept) {
            EXPECT_EQ(roots(), before);
            EXPECT_EQ(FormMain->ProjectFileName, c.file);
            EXPECT_EQ(FormMain->windowTitle(), captionBefore);
            // Modified is an integer flag and is compared with 1, not true.
            EXPECT_EQ(FormMain->Modified, 1);
        } else {
            EXPECT_TRUE(roots().isEmpty());
            EXPECT_EQ(FormMain->ProjectFileName, QString());
            // A replaced project shows the new kind and no file name in the caption, and is not
            // modified.
            EXPECT_EQ(FormMain->windowTitle(), kCaption + c.kindAfter + QStringLiteral(" ]  - Безымянный"));
            EXPECT_EQ(FormMain->Modified, 0);
            EXPECT_EQ(FormTree->PageControl1->currentIndex(), 0);
            // The instrument panel follows the new kind: the book panel for "книга", the journal
            // panel otherwise.
            QWidget* titlePanel =
                c.kindAfter == "книга" ? FormInstrument->pInstrumentBook : FormInstrument->pInstrumentJournal;
            EXPECT_EQ(FormMain->psInstrument->widget(), titlePanel);
        }
        // Yes saved the old project before it went.
        EXPECT_EQ(QFileInfo::exists(named), c.answer == IDYES && c.file == named);
    }
}

TEST_F(ProjectCommands, ClearingEmptiesTheDocumentAndForgetsTheNames)
{
    // Before clearing, the project gets a name, a language, an XML name, an error row with the
    // error panel shown, and a source tab, so each of these can be checked as reset.
    makeProject("книга", path("p.kiv"), true);
    FormMain->ST_Language->setText("ENG");
    FormMain->LastXmlFileName = path("p.xml");
    // Made with lvError as its parent, the item is added to the list as a top-level entry.
    new QTreeWidgetItem(FormError->lvError, QStringList{"ошибка"});
    FormMain->NViewErrorClick(nullptr);
    auto* source = new QWidget;
    source->setProperty("Hint", path("source.rtf"));
    // addTab takes ownership of the widget, so the tab widget deletes it when the tab goes.
    FormMain->PageControlSource->addTab(source, "source.rtf");

    FormMain->ClearProject();
    EXPECT_TRUE(roots().isEmpty());
    EXPECT_EQ(FormTree->PageControl1->count(), 1);
    EXPECT_EQ(FormMain->PageControlSource->count(), 1);  // only the URL browser's page
    EXPECT_EQ(FormTree->StatusBar1->PanelText(1), " Статей : 0");
    EXPECT_EQ(FormMain->ST_Language->text(), "RUS");
    EXPECT_EQ(FormError->lvError->topLevelItemCount(), 0);
    EXPECT_TRUE(FormMain->PanelError->isHidden());
    EXPECT_EQ(FormMain->ProjectFileName, QString());
    EXPECT_EQ(FormMain->LastXmlFileName, QString());
    EXPECT_EQ(FormMain->Modified, 0);
    EXPECT_EQ(FormMain->TypeProject, "книга");  // the kind is the caller's
}

// A saved book is opened over an unmodified journal, so no save question is asked. Opening also
// sets LastSourceFileName to the project's path and switches the kind to book.
TEST_F(ProjectCommands, OpenReadsTheFileThenAsksForASource)
{
    makeProject("книга", QString(), false);
    // Saved directly, without the command's dialog, so no script is needed for the setup.
    ASSERT_TRUE(FormMain->SaveProjectFile(path("issue.kiv"), "Сохранение проекта ..."));
    const QStringList saved = roots();
    // The project being replaced is unmodified, so the open command asks no save question before
    // reading.
    makeProject("журнал", QString(), false);

    const QStringList asked = openThroughCommand(path("issue.kiv"));
    EXPECT_EQ(asked.value(0), "Загрузить проект");
    EXPECT_TRUE(asked.value(1).contains("Открыть источник"));
    EXPECT_EQ(roots(), saved);
    EXPECT_EQ(FormMain->TypeProject, "книга");
    EXPECT_EQ(FormMain->pTypeProject->text(), "книга");
    EXPECT_EQ(FormMain->ProjectFileName, path("issue.kiv"));
    EXPECT_EQ(FormMain->LastSourceFileName, path("issue.kiv"));
    EXPECT_EQ(FormMain->windowTitle(), kCaption + "книга ]  - issue.kiv");
    EXPECT_EQ(FormMain->Modified, 0);
    // makeProject made one article, so the article count panel shows "1".
    EXPECT_EQ(FormMain->PanelNumArticle->text(), "1");
}

// Two passes: an unnamed project starts both dialogs in StartDir, a named one in the folder of its
// file. Both dialogs are cancelled through firstRequest.
TEST_F(ProjectCommands, DialogsStartInTheProjectFolder)
{
    const QString folder = tempDir.path();
    for (const QString& file : {QString(), path("issue.kiv")}) {
        SCOPED_TRACE(file.toStdString());
        makeProject("журнал", file, false);
        const QString expectedDir = file.isEmpty() ? FormMain->StartDir : folder;

        const ModalRequest open = firstRequest([] { FormMain->NOpenProjectClick(FormMain->tbOpenProject); });
        EXPECT_EQ(open.kind, ModalKind::OpenFile);
        EXPECT_EQ(open.text, "Загрузить проект");
        EXPECT_EQ(open.filter, qtFilter("Файл проекта (*.kiv)|*.kiv|Все файлы|*.*"));
        EXPECT_EQ(open.initialDir, expectedDir);
        EXPECT_EQ(open.fileName, QString());

        const ModalRequest saveAs = firstRequest([] { FormMain->NSaveProjectAsClick(FormMain->NSaveProjectAs); });
        EXPECT_EQ(saveAs.kind, ModalKind::SaveFile);
        EXPECT_EQ(saveAs.text, "Сохранить проект");
        EXPECT_EQ(saveAs.filter, qtFilter("Файл проекта (*.kiv)|*.kiv"));
        EXPECT_EQ(saveAs.initialDir, expectedDir);
        // The proposed name ends in "project"; its stem is checked in the next test.
        EXPECT_TRUE(saveAs.fileName.endsWith("project"));
        EXPECT_EQ(saveAs.defaultExt, "kiv");
        EXPECT_EQ(saveAs.flags & 1, 1);  // asks before overwriting
        // A cancelled dialog changes nothing.
        EXPECT_EQ(FormMain->ProjectFileName, file);
        // Both tree roots made by makeProject remain after the cancelled dialogs.
        EXPECT_EQ(roots().size(), 2);
    }
}

// The proposed save-as name is built from title fields. For a journal: ISSN, the first four
// characters of the date, the volume and the issue, with "-" for a missing volume or issue, e.g.
// "2411569X_2025_-_-_project". Without an ISSN, or with an ISBN of "нет данных", only "_project"
// is proposed.
TEST_F(ProjectCommands, SaveAsProposesTheStemOfTheIssueOrBook)
{
    using Fields = QList<QPair<QString, QString>>;
    struct Case { QString kind; Fields fields; QString proposed; } cases[] = {
        {"журнал",
         {{"ISSN/Код Velk", "2411569X"}, {"Дата издания", "20250301"}, {"Номер тома", "14"}, {"Номер выпуска", "3"}},
         "2411569X_2025_14_3_project"},
        {"журнал", {{"ISSN/Код Velk", "2411569X"}, {"Дата издания", "2025"}}, "2411569X_2025_-_-_project"},
        {"журнал", {{"Дата издания", "2025"}, {"Номер тома", "14"}}, "_project"},  // no ISSN: strict stem
        {"книга", {{"ISBN", "978-5-02-033456-1"}}, "978-5-02-033456-1_project"},
        {"книга", {{"ISBN", "нет данных"}}, "_project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed.toStdString());
        FormMain->ClearProject();
        FormMain->TypeProject = c.kind;
        int place = 0;
        for (const auto& [caption, value] : c.fields) {
            // Each field is a root node carrying the caption, with its value as a child node.
            // place increases by one per field, 1, 2, 3, ...
            TTreeNode* field = AddNode(FormTree->TV_Title, nullptr, caption, ++place, 0);
            AddNode(FormTree->TV_Title, field, value, 1, 1);
        }
        const ModalRequest saveAs = firstRequest([] { FormMain->NSaveProjectAsClick(FormMain->NSaveProjectAs); });
        EXPECT_EQ(saveAs.fileName, c.proposed);
    }
}

// Choosing the file that is already open neither asks about saving nor rereads it: the unsaved
// field survives and the project stays modified. The script holds only the file dialog.
TEST_F(ProjectCommands, OpeningTheOpenProjectAgainDoesNothing)
{
    makeProject("журнал", QString(), false);
    ASSERT_TRUE(FormMain->SaveProjectFile(path("issue.kiv"), "Сохранение проекта ..."));
    makeProject("журнал", path("issue.kiv"), true);
    AddNode(FormTree->CurrentTree(), nullptr, "Несохраненное поле", 50, 0);
    const QStringList before = roots();

    ModalScript script;
    script.openFile(path("issue.kiv"));
    FormMain->NOpenProjectClick(FormMain->NOpenProject);
    EXPECT_EQ(roots(), before);
    EXPECT_EQ(FormMain->Modified, 1);
}

// Cancel at the save question stops the open before anything is read or cleared. The name, the
// kind and the Modified flag of the old project all remain.
TEST_F(ProjectCommands, OpenCancelledAtTheSaveQuestionKeepsTheOldProject)
{
    makeProject("журнал", QString(), false);
    ASSERT_TRUE(FormMain->SaveProjectFile(path("other.kiv"), "Сохранение проекта ..."));
    makeProject("книга", path("issue.kiv"), true);
    const QStringList before = roots();

    ModalScript script;
    script.openFile(path("other.kiv"));
    script.messageBox("Сохранить проект issue.kiv?", IDCANCEL);
    FormMain->NOpenProjectClick(FormMain->NOpenProject);
    EXPECT_EQ(roots(), before);
    EXPECT_EQ(FormMain->ProjectFileName, path("issue.kiv"));
    EXPECT_EQ(FormMain->TypeProject, "книга");
    EXPECT_EQ(FormMain->Modified, 1);
}

TEST_F(ProjectCommands, AnUnreadableProjectLeavesAnUnnamedEmptyOneThatCannotOverwriteIt)
{
    // Three bytes, a prefix of the "{kiv1}" header that saves write, so the file cannot be read as
    // a project.
    writeFile(path("short.kiv"), "{ki");
    makeProject("журнал", QString(), false);

    {
        ModalScript script;
        script.openFile(path("short.kiv"));
        script.messageBox("Не удалось открыть проект\n" + path("short.kiv"), IDOK);
        // A failed open leaves an empty, unnamed project of the current kind.
        FormMain->NOpenProjectClick(FormMain->NOpenProject);  // no source question follows
    }
    EXPECT_TRUE(roots().isEmpty());
    EXPECT_EQ(FormMain->ProjectFileName, QString());
    EXPECT_EQ(FormMain->windowTitle(), kCaption + "журнал ]  - Безымянный");

    // A later save asks for a name instead of writing over the file that failed.
    AddNode(FormTree->TV_Title, nullptr, "Поле", 10, 0);
    FormMain->Modified = 1;
    {
        ModalScript script;
        script.saveFile(QString());
        // The cancelled save-as dialog writes nothing: the short file keeps its bytes and the
        // project stays modified.
        FormMain->NSaveProjectClick(FormMain->tbSaveProject);
    }
    EXPECT_EQ(readFile(path("short.kiv")), QByteArray("{ki"));
    EXPECT_EQ(FormMain->Modified, 1);
}

// A file that is no readable project (a named pipe, a folder, a missing file) is refused
// before the open project is cleared or even asked about: it stays as it was, modified and
// named. The pipe is never waited on. A regular project file still opens.
TEST_F(ProjectCommands, OpenRefusesWhatIsNoReadableFileAndKeepsTheProject)
{
    // Opening a named pipe for reading would block until a writer appears. WasOpened reports
    // whether anything opened it, so the test proves the command refused it without blocking.
    FifoGuard guard(path("pipe.kiv"));
    ASSERT_TRUE(guard.Made());
    ASSERT_TRUE(QDir(tempDir.path()).mkdir("folder.kiv"));
    makeProject("журнал", QString(), false);
    ASSERT_TRUE(FormMain->SaveProjectFile(path("issue.kiv"), "Сохранение проекта ..."));
    const QStringList saved = roots();

    // Each pass starts from a modified, named book holding an extra field, so any clearing,
    // renaming or save question would show.
    for (const char* name : {"pipe.kiv", "folder.kiv", "missing.kiv"}) {
        SCOPED_TRACE(name);
        makeProject("книга", path("mine.kiv"), true);
        AddNode(FormTree->CurrentTree(), nullptr, "Несохраненное поле", 50, 0);
        const QStringList before = roots();
        {
            ModalScript script;  // no save question: nothing is about to be replaced
            script.openFile(path(name));
            script.messageBox("Не удалось открыть проект\n" + path(name) + "\n", IDOK);
            FormMain->NOpenProjectClick(FormMain->NOpenProject);
        }
        EXPECT_EQ(roots(), before);
        EXPECT_EQ(FormMain->ProjectFileName, path("mine.kiv"));
        EXPECT_EQ(FormMain->TypeProject, "книга");
        EXPECT_EQ(FormMain->Modified, 1);
        EXPECT_EQ(FormMain->windowTitle(), kCaption + "книга ]  - mine.kiv");
    }
    EXPECT_FALSE(guard.WasOpened());

    // Read directly, the pipe is refused as well, without being opened.
    FormMain->ProjectFileName = path("pipe.kiv");
    {
        ModalScript script;
        script.messageBox("Не удалось открыть проект\n" + path("pipe.kiv"), IDOK);
        EXPECT_FALSE(FormMain->LoadProjectFile());
    }
    EXPECT_FALSE(guard.WasOpened());

    // The project is unmodified, so opening the sound file raises no save question.
    FormMain->Modified = 0;
    openThroughCommand(path("issue.kiv"));
    EXPECT_EQ(roots(), saved);
    EXPECT_EQ(FormMain->ProjectFileName, path("issue.kiv"));
}

TEST_F(ProjectCommands, SaveNamesAnUnnamedProjectThenSavesInPlace)
{
    // An unnamed project makes the save command open the save-as dialog. After that it saves to
    // the chosen name in place, so the second save needs no script.
    makeProject("журнал", QString(), true);
    {
        ModalScript script;
        script.saveFile(path("issue.kiv"));
        FormMain->tbSaveProject->trigger();
    }
    EXPECT_EQ(FormMain->ProjectFileName, path("issue.kiv"));
    EXPECT_EQ(FormMain->windowTitle(), kCaption + "журнал ]  - issue.kiv");
    EXPECT_EQ(FormMain->Modified, 0);
    const QByteArray first = readFile(path("issue.kiv"));
    // Every saved project file starts with the "{kiv1}" header.
    EXPECT_TRUE(first.startsWith("{kiv1}"));

    AddNode(FormTree->CurrentTree(), nullptr, "Новое поле", 50, 0);
    FormMain->Modified = 1;
    FormMain->NSaveProject->trigger();  // no dialog this time
    EXPECT_EQ(FormMain->Modified, 0);
    const QByteArray second = readFile(path("issue.kiv"));
    EXPECT_TRUE(second.contains("\x13\xcd\xee\xe2\xee\xe5 \xef\xee\xeb\xe5\x11"));  // "Новое поле" in windows-1251
}

// Four failing saves, each followed by a notice. In every case the project stays modified and the
// file on disk is left as it was.
TEST_F(ProjectCommands, FailedSavesKeepTheProjectModifiedAndTheOldFile)
{
    writeFile(path("issue.kiv"), "{kiv1}old");
    // The folder stands where a named project's file is expected, so writing the file fails.
    QDir(tempDir.path()).mkdir("folder.kiv");

    // Save as into a folder that does not exist: the project keeps its old name.
    makeProject("журнал", QString(), true);
    {
        ModalScript script;
        script.saveFile(path("no/such/issue.kiv"));
        script.messageBox("Не удалось сохранить проект", IDOK);
        FormMain->NSaveProjectAsClick(FormMain->NSaveProjectAs);
    }
    EXPECT_EQ(FormMain->ProjectFileName, QString());
    EXPECT_EQ(FormMain->windowTitle(), kCaption + "журнал ]  - Безымянный");
    EXPECT_EQ(FormMain->Modified, 1);

    // A named project whose file turned into a folder.
    makeProject("журнал", path("folder.kiv"), true);
    {
        ModalScript script;
        script.messageBox("Не удалось сохранить проект", IDOK);
        FormMain->NSaveProjectClick(FormMain->NSaveProject);
    }
    EXPECT_EQ(FormMain->Modified, 1);
    EXPECT_TRUE(QFileInfo(path("folder.kiv")).isDir());

    // A save interrupted after the new bytes were written, before they replaced the file.
    makeProject("журнал", path("issue.kiv"), true);
    // The hook is called when the new bytes would replace the file; returning false makes that
    // step fail. The hook is reset right after so later saves commit.
    SetProjectCommitHook([](const QString&) { return false; });
    {
        ModalScript script;
        script.messageBox("Не удалось сохранить проект", IDOK);
        FormMain->NSaveProjectClick(FormMain->NSaveProject);
    }
    SetProjectCommitHook({});
    EXPECT_EQ(FormMain->Modified, 1);
    EXPECT_EQ(readFile(path("issue.kiv")), QByteArray("{kiv1}old"));
    // Only the old file remains in the folder, so the bytes written before the failed step were
    // not left behind as a separate file.
    EXPECT_EQ(QDir(tempDir.path()).entryList(QDir::Files), QStringList{"issue.kiv"});

    // A disk that fills up in the middle of the save, under "Сохранить" and "Сохранить как".
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "save as" : "save");
        makeProject("журнал", path("issue.kiv"), true);
        {
            // Per the case table below, the value is how many bytes the disk takes before writes
            // fail with ENOSPC. The failures last until the end of this block.
            io::ScopedFailingWrites full(10);
            ModalScript script;
            if (saveAs)
                script.saveFile(path("issue.kiv"));
            // The notice names the file and the system's text for ENOSPC.
            script.messageBox("Не удалось сохранить проект в файл\n" + path("issue.kiv") + "\n" + bw::io::ErrorText(ENOSPC),
                              IDOK);
            if (saveAs)
                FormMain->NSaveProjectAsClick(FormMain->NSaveProjectAs);
            else
                FormMain->NSaveProjectClick(FormMain->NSaveProject);
        }
        EXPECT_EQ(FormMain->Modified, 1);
        EXPECT_EQ(readFile(path("issue.kiv")), QByteArray("{kiv1}old"));
        // QDir::Hidden includes hidden files in the listing, so a hidden leftover would also show.
        EXPECT_EQ(QDir(tempDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"issue.kiv"});
    }
}

// A failed save says the file on disk stayed as it was only when there was one.
TEST_F(ProjectCommands, AFailedSaveSaysTheFileStayedOnlyWhenThereWasOne)
{
    const QString stayed = QStringLiteral("\nФайл на диске остался прежним, проект не сохранен.");
    const QString notSaved = QStringLiteral("\nПроект не сохранен.");
    writeFile(path("issue.kiv"), "{kiv1}old");
    QDir(tempDir.path()).mkdir("folder.kiv");
    const struct
    {
        const char* name;
        QString file;
        // Rows with -1 run without failing writes. Rows with 10 fail after ten bytes.
        qint64 room;  // bytes the disk takes; -1: no limit
        int reason;
        bool wasThere;
    } cases[] = {
        {"a new file in a folder that does not exist", path("no/such/issue.kiv"), -1, ENOENT, false},
        {"a new file on a full disk", path("new.kiv"), 10, ENOSPC, false},
        {"a folder in the file's place", path("folder.kiv"), -1, EISDIR, false},
        {"the old file on a full disk", path("issue.kiv"), 10, ENOSPC, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeProject("журнал", QString(), true);
        // Held in an optional so only rows with a room limit run with failing writes; it is
        // destroyed at the end of each pass.
        std::optional<io::ScopedFailingWrites> full;
        if (c.room >= 0)
            full.emplace(c.room);
        ModalScript script;
        script.saveFile(c.file);
        script.messageBox("Не удалось сохранить проект в файл\n" + c.file + "\n", IDOK);
        FormMain->NSaveProjectAsClick(FormMain->NSaveProjectAs);
        // The last request is the failure notice; its full text is checked next.
        const QString text = script.Last().text;
        EXPECT_TRUE(text.contains(bw::io::ErrorText(c.reason))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.wasThere ? stayed : notSaved)) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("остался прежним")), c.wasThere);
        EXPECT_EQ(FormMain->Modified, 1);
        // No case leaves new.kiv behind, not even the full-disk case that aimed at it.
        EXPECT_FALSE(QFileInfo::exists(path("new.kiv")));
    }
    EXPECT_EQ(readFile(path("issue.kiv")), QByteArray("{kiv1}old"));
}

TEST_F(ProjectCommands, DamagedOrForeignFilesAreReportedOnceAndLeftUnnamed)
{
    makeProject("журнал", QString(), false);
    // Two more articles are added, so the saved project has three articles on four pages. The
    // final check counts these pages.
    for (int i = 2; i <= 3; ++i) {
        AddArticlePage();
        AddNode(FormTree->CurrentTree(), nullptr, QStringLiteral("Автор [%1]").arg(i), 30, 0);
    }
    ASSERT_TRUE(FormMain->SaveProjectFile(path("issue.kiv"), "Сохранение проекта ..."));
    const QByteArray sound = readFile(path("issue.kiv"));
    QByteArray flippedMagic = sound;
    // Flips one bit of the fourth byte, which lies inside the header.
    flippedMagic[3] = char(flippedMagic[3] ^ 0x04);
    // Everything before the first "\x10n" sequence, followed by 10000 copies of one short record.
    // The expected message counts 10000 skipped bad records.
    QByteArray flood = sound.left(sound.indexOf("\x10n"));
    for (int i = 0; i < 10000; ++i)
        flood += "\x10n\x13" "0\x13" "3\x11\x12";
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString damage;
    } cases[] = {
        {"truncated", sound.left(sound.size() * 2 / 3), "Прочитано статей: "},
        {"a flipped bit in the header", flippedMagic, "Файл не начинается с заголовка файла проекта."},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06", 26),
         "Файл не начинается с заголовка файла проекта."},
        {"a flood of bad records", flood, "Пропущено неверных записей: 10000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("damaged.kiv"), c.bytes);
        makeProject("журнал", QString(), false);
        {
            ModalScript script;
            script.openFile(path("damaged.kiv"));
            // One message per damaged file. It starts with the path, and c.damage is checked in
            // its text. No source question follows.
            script.messageBox(path("damaged.kiv") + " Ошибка формата файла\n", IDOK);
            FormMain->NOpenProjectClick(FormMain->NOpenProject);  // one message, no source question
            EXPECT_TRUE(script.Last().text.contains(c.damage)) << script.Last().text.toStdString();
        }
        EXPECT_EQ(FormMain->ProjectFileName, QString());
        EXPECT_EQ(FormMain->windowTitle(), kCaption + FormMain->TypeProject + " ]  - Безымянный");

        // Saving asks for a new name and leaves the damaged file as it was.
        AddNode(FormTree->TV_Title, nullptr, "Поле", 10, 0);
        FormMain->Modified = 1;
        {
            ModalScript script;
            script.saveFile(QString());
            // The damaged file caused no name to be kept, so saving asks for a name. Cancelling it
            // leaves the damaged bytes untouched.
            FormMain->NSaveProjectClick(FormMain->tbSaveProject);
        }
        EXPECT_EQ(readFile(path("damaged.kiv")), c.bytes);
    }

    // The sound file opens as before: named, and the source question follows.
    makeProject("журнал", QString(), false);
    openThroughCommand(path("issue.kiv"));
    EXPECT_EQ(FormMain->ProjectFileName, path("issue.kiv"));
    // Four pages: the title page and the three articles saved above.
    EXPECT_EQ(FormTree->PageControl1->count(), 4);
}

TEST_F(ProjectCommands, AutoSaveSwitchAndSavingAfterANewArticle)
{
    // The switch flips both through the action's trigger and through a direct call of its click
    // handler. It is left on for the new article below.
    EXPECT_FALSE(FormMain->NAutoSaveProject->isChecked());
    FormMain->NAutoSaveProject->trigger();
    EXPECT_TRUE(FormMain->NAutoSaveProject->isChecked());
    FormMain->NAutoSaveProjectClick(FormMain->NAutoSaveProject);
    EXPECT_FALSE(FormMain->NAutoSaveProject->isChecked());
    FormMain->NAutoSaveProject->trigger();
    EXPECT_TRUE(FormMain->NAutoSaveProject->isChecked());

    makeProject("журнал", path("issue.kiv"), true);
    // With auto-save on and a named project, the new article is saved at once, with no request, so
    // Modified drops to 0.
    FormMain->NArticleNewClick(FormMain->NArticleNew);  // no question, no reminder
    EXPECT_EQ(FormMain->Modified, 0);
    const QByteArray file = readFile(path("issue.kiv"));
    // Title record with three pages, then two article sections.
    EXPECT_TRUE(file.startsWith("{kiv1}\x10j\x13RUS\x13" "3\x11\x12"));
    // Two article sections: makeProject's article and the new one.
    EXPECT_EQ(file.count("\x10" "a\x13"), 2);
}

// After a check run, status panel 2 holds a number; a new or opened project must show that panel
// empty. The open case captures this because path is a member.
TEST_F(ProjectCommands, NewAndOpenedProjectsShowNoControlSumOfAnEarlierRun)
{
    makeProject("журнал", QString(), false);
    ASSERT_TRUE(FormMain->SaveProjectFile(path("other.kiv"), "Сохранение проекта ..."));
    const QStringList other = roots();
    const struct
    {
        const char* command;
        std::function<void()> run;
        bool read;
    } cases[] = {
        {"Новый проект", [] { FormMain->tbNewProject->trigger(); }, false},
        {"Открыть проект", [this] { openThroughCommand(path("other.kiv")); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        makeProject("журнал", QString(), false);
        // A check run of this project leaves its control sum in the tree window.
        setModalHandler([](ModalRequest&) { return int(IDOK); });
        FormMain->NFindErrorClick(FormMain->NFindError);
        setModalHandler({});
        ASSERT_EQ(FormMain->Modified, 0);
        // The asserts confirm the check run left the project unmodified and a value in panel 2
        // before the command runs.
        ASSERT_GE(FormTree->StatusBar1->PanelText(2).toInt(), 1000000);

        c.run();
        EXPECT_EQ(FormTree->StatusBar1->PanelText(2), QString());
        EXPECT_EQ(roots(), c.read ? other : QStringList());
    }
}

// Four cases of what happened to the file after this program last saved it. Only a change to its
// bytes makes the next save ask before writing. A deleted file is simply written again without a
// question.
TEST_F(ProjectCommands, ASaveOverAFileChangedOnDiskAsksFirst)
{
    const QString file = path("issue.kiv");
    const QString question = "Файл проекта " + file + " изменен другой программой";
    // A second, different project file, written by the change step in place of ours.
    const QByteArray theirs = "{kiv1}\x10j\x13RUS\x13" "1\x11\x12\x10n\x13" "0\x13" "3\x13" "10\x13" "0\x13" "B\x11\x12";
    // How the file changed on disk since this program saved it last.
    const struct
    {
        const char* name;
        std::function<void()> change;
        bool asks;
    } cases[] = {
        {"unchanged", [] {}, false},
        {"replaced by another copy of the program",
         [&] { ASSERT_TRUE(io::WriteFileReplacing(file, theirs)); }, true},
        {"rewritten in place", [&] { writeFile(file, theirs + "more"); }, true},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(file)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeProject("журнал", QString(), true);
        {
            ModalScript script;
            script.saveFile(file);
            FormMain->NSaveProjectClick(FormMain->NSaveProject);
        }
        const QByteArray ours = readFile(file);
        ASSERT_TRUE(ours.startsWith("{kiv1}"));
        AddNode(FormTree->TV_Title, nullptr, "Новое поле", 50, 0);
        FormMain->Modified = 1;
        // The change comes after our save and after the edit, so the file on disk differs from
        // what this program last wrote.
        c.change();
        const QByteArray onDisk = readFile(file);
        if (c.asks) {
            // No: their file stays, the project stays modified; asked again at the next save.
            for (const int answer : {IDNO, IDYES}) {
                ModalScript script;
                script.messageBox(question, answer);
                FormMain->NSaveProjectClick(FormMain->NSaveProject);
                EXPECT_EQ(script.Last().caption, "Предупреждение");
                // "Нет" is the default answer: Enter keeps their file.
                EXPECT_EQ(script.Last().flags, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_YESNO | MB_DEFBUTTON2);
                EXPECT_EQ(FormMain->Modified, answer == IDNO ? 1 : 0);
                // After No the disk keeps the other program's bytes; after Yes they are replaced.
                EXPECT_EQ(readFile(file) == onDisk, answer == IDNO);
            }
        } else {
            ModalScript script;  // no question at all
            FormMain->NSaveProjectClick(FormMain->NSaveProject);
            EXPECT_EQ(FormMain->Modified, 0);
        }
        EXPECT_TRUE(readFile(file).contains("\x13\xcd\xee\xe2\xee\xe5 \xef\xee\xeb\xe5\x11"));  // "Новое поле"
        // What this program wrote last is what it compares with next time.
        AddNode(FormTree->TV_Title, nullptr, "Еще поле", 60, 0);
        FormMain->Modified = 1;
        {
            ModalScript script;
            // The empty script expects no request: after the last save, the file matches what this
            // program wrote, so it is not asked about again.
            FormMain->NSaveProjectClick(FormMain->NSaveProject);
        }
        EXPECT_EQ(FormMain->Modified, 0);
    }
}

// After an open, the opened bytes are what later saves compare with. A replacement by another copy
// of the program makes auto-save and closing ask first; save as to a new name does not ask.
TEST_F(ProjectCommands, AFileChangedAfterOpeningIsNotReplacedByAutoSaveWithoutAsking)
{
    const QString file = path("issue.kiv");
    const QString question = "Файл проекта " + file + " изменен другой программой";
    makeProject("журнал", QString(), false);
    ASSERT_TRUE(FormMain->SaveProjectFile(file, "Сохранение проекта ..."));
    makeProject("журнал", QString(), false);
    openThroughCommand(file);
    ASSERT_EQ(FormMain->ProjectFileName, file);
    FormMain->NAutoSaveProject->setChecked(true);

    // Another copy of the program saves the same project meanwhile.
    const QByteArray theirs = readFile(file) + "\x10" "d\x13/их/источник.rtf\x11\x12";
    ASSERT_TRUE(io::WriteFileReplacing(file, theirs));

    // Auto-save after a new article: No keeps their file and leaves the project modified.
    {
        ModalScript script;
        script.messageBox(question, IDNO);
        // The new article triggers auto-save, which asks first because the file changed. No leaves
        // their bytes and the project modified.
        FormMain->NArticleNewClick(FormMain->NArticleNew);
    }
    EXPECT_EQ(FormMain->Modified, 1);
    EXPECT_EQ(readFile(file), theirs);

    // Closing with auto-save: No keeps the window open with the work in it; Yes saves and closes.
    {
        ModalScript script;
        script.messageBox(question, IDNO);
        // With auto-save on, closing saves first. No cancels the close, so FormClose returns false
        // and the work stays in the window.
        EXPECT_FALSE(FormMain->FormClose());
    }
    EXPECT_EQ(FormMain->Modified, 1);
    EXPECT_EQ(readFile(file), theirs);
    {
        ModalScript script;
        script.messageBox(question, IDYES);
        EXPECT_TRUE(FormMain->FormClose());
    }
    EXPECT_EQ(FormMain->Modified, 0);
    // The project that was saved has two article sections: the opened one and the one added above.
    EXPECT_EQ(readFile(file).count("\x10" "a\x13"), 2);

    // "Сохранить проект как" under another name does not ask, whatever became of the old file.
    ASSERT_TRUE(io::WriteFileReplacing(file, theirs));
    FormMain->Modified = 1;
    {
        ModalScript script;
        script.saveFile(path("copy.kiv"));
        FormMain->NSaveProjectAsClick(FormMain->NSaveProjectAs);
    }
    EXPECT_EQ(FormMain->Modified, 0);
    EXPECT_EQ(FormMain->ProjectFileName, path("copy.kiv"));
    EXPECT_EQ(readFile(file), theirs);
    // Turns auto-save off again before the test ends.
    FormMain->NAutoSaveProject->setChecked(false);
}
