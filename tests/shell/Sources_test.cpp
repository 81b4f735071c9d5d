/*
 * Tests opening source documents as pages of the main window's source tab control, the rich edit's
 * own file loading, the URL history box, and the commands that save or move the XML work file.
 * Each test drives FormMain through its command handlers, with a ModalScript given the file each
 * dialog returns and the message box each call must show, then checks the tab pages, the Modified
 * flag and the remembered file names. Failures are provoked with a named pipe guard, a file with
 * no permissions, a folder, missing paths and ScopedFailingWrites, and each one checks that the
 * state set before the call is unchanged.
 */
#include "export/UnitError.h"
#include "platform/core/FileWriter.h"
#include "platform/core/SystemErrors.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSource.h"
#include "shell/UnitPageSourceRTF.h"
#include "platform/TRichEdit.h"
#include "support/AppFixture.h"
#include "support/FifoGuard.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>
#include <clocale>
#include <optional>

using namespace bw;
using bw::test::AppFixture;
using bw::test::FifoGuard;
using bw::test::ModalScript;

class Sources : public AppFixture
{
protected:
    // Deletes the widget at index 1 until only the first source page is left; the loop ends only
    // because deleting a tab's widget also removes its tab, so the count drops on each pass.
    void TearDown() override
    {
        while (FormMain->PageControlSource->count() > 1)
            delete FormMain->PageControlSource->widget(1);
        AppFixture::TearDown();
    }
    // Builds a path under the sources fixture folder; for example, fixture("article.rtf") gives
    // BW_FIXTURES followed by "/sources/article.rtf".
    static QString fixture(const char* name) { return QStringLiteral(BW_FIXTURES "/sources/") + QLatin1String(name); }
    // Scripts the open dialog to return path, runs the open handler as the NRTF action, and
    // returns the current page; qobject_cast yields null when that page is no rich-text page,
    // which callers check with ASSERT_NE.
    static TPageSourceRTF* openRtf(const QString& path)
    {
        // The script lives only for this call, so every open gets its own dialog answer.
        ModalScript script;
        script.openFile(path);
        FormMain->NSourceOpenClick(FormMain->NRTF);
        return qobject_cast<TPageSourceRTF*>(FormMain->PageControlSource->currentWidget());
    }
};

TEST_F(Sources, RichTextPageLoadsRtfAndCyrillicPlainText)
{
    TPageSourceRTF* page = openRtf(fixture("article.rtf"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Hint(), fixture("article.rtf"));
    EXPECT_EQ(FormMain->PageControlSource->tabText(1), "article.rtf");
    // Paragraphs come back joined by "\r\n".
    EXPECT_EQ(page->RichEdit->Text(), "Заголовок\r\nТекст статьи.");
    EXPECT_EQ(bw::Tag(page), 1);
    // A successful open marks the project modified.
    EXPECT_EQ(FormMain->Modified, 1);
    EXPECT_EQ(FormMain->LastSourceFileName, fixture("article.rtf"));

    page = openRtf(fixture("plain1251.txt"));
    ASSERT_NE(page, nullptr);
    // The third, empty entry follows the last line of the plain text.
    EXPECT_EQ(page->RichEdit->Lines(), (QStringList{"Первая строка", "Вторая строка", ""}));
}

// Reopening article.rtf drops its earlier page and adds a new one at the end, so the first page
// plus two documents make three tabs, and the path list follows tab order.
TEST_F(Sources, OpeningTheSameFileTwiceLeavesOnePagePlacedLast)
{
    openRtf(fixture("article.rtf"));
    openRtf(fixture("plain1251.txt"));
    openRtf(fixture("article.rtf"));
    EXPECT_EQ(FormMain->PageControlSource->count(), 3);
    EXPECT_EQ(FormMain->PageCaption(1), "plain1251.txt");
    EXPECT_EQ(FormMain->PageCaption(2), "article.rtf");
    EXPECT_EQ(FormMain->SourceDocumentPaths(), (QStringList{fixture("plain1251.txt"), fixture("article.rtf")}));
}

// What is no readable document is refused before anything changes, in both modes: a
// message names the file, no page is made, the page already open for that path stays, and
// a named pipe is never waited on. A regular file still opens.
TEST_F(Sources, FilesThatAreNoReadableDocumentsAreRefusedWithAMessage)
{
    const QString pipe = tempDir.filePath("pipe.rtf");
    FifoGuard guard(pipe);
    ASSERT_TRUE(guard.Made());
    QFile locked(tempDir.filePath("locked.html"));
    ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
    locked.write("<p>x</p>");
    locked.close();
    // Empty permissions, so an ordinary process cannot read the file back.
    ASSERT_TRUE(locked.setPermissions(QFileDevice::Permissions()));
    // Checked here because the case for this file is skipped when it can still be read.
    const bool lockedReadable = locked.open(QIODevice::ReadOnly);  // root reads it anyway
    locked.close();
    ASSERT_TRUE(QDir(tempDir.path()).mkdir("folder.rtf"));

    // command is the action passed to the handler; tbRTF and NRTF are the rich-text mode cases,
    // tbOpenSource and NSourceOpen the browser mode ones.
    struct Case { const char* name; QString path; QAction* command; } cases[] = {
        {"a named pipe, rich-text mode", pipe, FormMain->tbRTF},
        {"a named pipe, browser mode", pipe, FormMain->tbOpenSource},
        {"a folder, rich-text mode", tempDir.filePath("folder.rtf"), FormMain->NRTF},
        {"a missing file, rich-text mode", tempDir.filePath("missing.rtf"), FormMain->NRTF},
        {"a missing file, browser mode", tempDir.filePath("missing.html"), FormMain->NSourceOpen},
        {"an unreadable page, browser mode", locked.fileName(), FormMain->NSourceOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path == locked.fileName() && lockedReadable)
            continue;  // with rights that read every file there is nothing to refuse
        // A page already open for that path (as a project keeps it) is left alone.
        auto* earlier = new QWidget;
        earlier->setProperty("Hint", c.path);
        FormMain->PageControlSource->addTab(earlier, QStringLiteral("earlier"));
        // Known values, so the checks after the call show the refusal touched neither.
        FormMain->Modified = 0;
        FormMain->LastSourceFileName = fixture("article.rtf");
        {
            ModalScript script;
            script.openFile(c.path);
            script.messageBox("Не удалось открыть файл " + c.path + ":\n", IDOK);
            FormMain->NSourceOpenClick(c.command);
            EXPECT_EQ(script.Last().caption, "Ошибка");
            EXPECT_EQ(script.Last().flags, 0x2010);
        }
        // The first page and the earlier one, and nothing new.
        EXPECT_EQ(FormMain->PageControlSource->count(), 2);
        EXPECT_EQ(FormMain->PageControlSource->widget(1), earlier);
        EXPECT_EQ(FormMain->Modified, 0);
        EXPECT_EQ(FormMain->LastSourceFileName, fixture("article.rtf"));
        // Removes the placeholder so the next case again starts from one page.
        delete earlier;
    }
    // Over all six cases, including both pipe cases, the pipe was never opened.
    EXPECT_FALSE(guard.WasOpened());

    // The other side: a regular file opens in rich-text mode.
    TPageSourceRTF* page = openRtf(fixture("article.rtf"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->RichEdit->Text(), "Заголовок\r\nТекст статьи.");
    EXPECT_EQ(FormMain->Modified, 1);
}

// The rich edit itself never opens what is no regular readable file either, and says why
// it could not read a file in Russian whatever the system's language.
TEST_F(Sources, RichEditLoadsNoPipe)
{
    const QString pipe = tempDir.filePath("pipe.txt");
    FifoGuard guard(pipe);
    ASSERT_TRUE(guard.Made());
    bw::TRichEdit edit;
    edit.setPlainText("старое");
    QString error;
    // Loading the pipe fails and fills error with a reason instead of blocking on it.
    EXPECT_FALSE(edit.LoadFromFile(pipe, &error));
    EXPECT_TRUE(error.contains("не обычный файл")) << error.toStdString();
    // The old text "старое" is cleared even though the load failed.
    EXPECT_TRUE(edit.Text().isEmpty());
    EXPECT_FALSE(guard.WasOpened());
    EXPECT_TRUE(edit.LoadFromFile(fixture("plain1251.txt"), &error));
    EXPECT_EQ(edit.Lines().value(0), "Первая строка");

    // A regular file whose reading fails (the first page of this process's memory is not
    // mapped), under a system that speaks English.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // Under the C locale the system's own error texts are English; the expected text below comes
    // from the program's ErrorText instead.
    std::setlocale(LC_ALL, "C");
    EXPECT_FALSE(edit.LoadFromFile("/proc/self/mem", &error));
    std::setlocale(LC_ALL, locale.c_str());
    // The reported reason is the program's text for EIO, not the system's message.
    EXPECT_EQ(error, bw::io::ErrorText(EIO));
    EXPECT_TRUE(edit.Text().isEmpty());
}

TEST_F(Sources, CancelledDialogChangesNothing)
{
    FormMain->LastSourceFileName.clear();
    ModalScript script;
    script.openFile(QString());
    FormMain->NSourceOpenClick(FormMain->NSourceOpen);
    EXPECT_EQ(FormMain->PageControlSource->count(), 1);
    EXPECT_EQ(FormMain->Modified, 0);
    EXPECT_EQ(script.Last().initialDir, QDir::homePath());  // "C:" means the home folder here
}

TEST_F(Sources, LastSelectionIsFoundOnlyWhenSomethingWasTaken)
{
    TPageSourceRTF* page = openRtf(fixture("article.rtf"));
    // A caret at offset 2 with nothing selected.
    page->RichEdit->SetSelection(2, 0);
    page->tbLastSelectClick();  // nothing taken yet: nothing happens
    EXPECT_EQ(page->RichEdit->SelLength(), 0);
    EXPECT_EQ(page->RichEdit->SelStart(), 2);
    // "Заголовок" has nine letters and the line break counts as one character, so offset 10 starts
    // "Текст" and length 5 covers it.
    page->LastSelStart = 10;
    page->LastSelLength = 5;
    page->tbLastSelectClick();
    EXPECT_EQ(page->RichEdit->SelText(), "Текст");
    // A start past the end of the text selects nothing.
    page->LastSelStart = 100;  // beyond the text: nothing
    page->RichEdit->SetSelection(0, 0);
    page->tbLastSelectClick();
    EXPECT_EQ(page->RichEdit->SelLength(), 0);
}

TEST_F(Sources, UrlHistoryKeepsTwentyNewestFirstWithoutDuplicates)
{
    QComboBox* box = FormMain->cmbUrl;
    box->clear();
    // Twenty distinct URLs fill the history; each newer one goes to index 0.
    for (int i = 1; i <= 20; ++i) {
        box->setEditText(QStringLiteral("http://site%1.ru/").arg(i));
        FormMain->AddUrlToHistory(box->currentText());
    }
    EXPECT_EQ(box->count(), 20);
    EXPECT_EQ(box->itemText(0), "http://site20.ru/");
    // A twenty-first entry pushes out site1, the oldest, leaving site2 at index 19.
    box->setEditText("http://site21.ru/");
    FormMain->AddUrlToHistory(box->currentText());
    EXPECT_EQ(box->count(), 20);
    EXPECT_EQ(box->itemText(0), "http://site21.ru/");
    EXPECT_EQ(box->itemText(19), "http://site2.ru/");  // the oldest went
    // Compared without regard to case, this is a duplicate: the list keeps its order and only the
    // edit text shows what was typed.
    box->setEditText("HTTP://SITE5.RU/");  // already there, in another case
    FormMain->AddUrlToHistory(box->currentText());
    EXPECT_EQ(box->itemText(0), "http://site21.ru/");
    EXPECT_EQ(box->currentText(), "HTTP://SITE5.RU/");
}

TEST_F(Sources, SaveCommandsFollowTheXmlCaptionAndTheErrorCount)
{
    // popup is NSaveXML after the source popup is prepared, menu is NMainSaveXML after the XML
    // menu is opened; errors disable both, journal_test.xml enables only the menu command, and an
    // upper-case caption enables neither.
    struct Case { const char* caption; int errors; bool popup; bool menu; } cases[] = {
        {"journal_unicode.xml", 0, true, true},
        {"journal_unicode.xml", 2, false, false},
        {"journal_test.xml", 0, false, true},
        {"JOURNAL_UNICODE.XML", 0, false, false},
        {"article.doc", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto* page = new QWidget;
        const int index = FormMain->PageControlSource->addTab(page, QString::fromUtf8(c.caption));
        FormMain->PageControlSource->setCurrentIndex(index);
        // Sets the error count both commands depend on for this case.
        FormError->ErrorCount = c.errors;
        FormMain->pmSourcePopup();
        FormMain->NXMLClick();
        EXPECT_EQ(FormMain->NSaveXML->isEnabled(), c.popup);
        EXPECT_EQ(FormMain->NMainSaveXML->isEnabled(), c.menu);
        delete page;
    }
}

TEST_F(Sources, SaveXmlCopiesTheWorkFileAndMoveToProjectNeedsAName)
{
    const QString startDir = FormMain->StartDir;
    // The work file is written into the folder StartDir points to; the old value is restored at
    // the end.
    FormMain->StartDir = tempDir.path();
    QFile work(tempDir.filePath("journal_unicode.xml"));
    ASSERT_TRUE(work.open(QIODevice::WriteOnly));
    work.write("<journal/>");
    work.close();
    const QString target = tempDir.filePath("out/1234567820240101unicode.xml");
    QDir().mkpath(tempDir.filePath("out"));
    // The old target is longer than the work file, so the exact bytes read back show it was
    // replaced, not overwritten in place.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content that is longer");
    old.close();
    {
        ModalScript script;
        script.saveFile(target);
        FormMain->SaveXmlAs("journal_unicode.xml", "1234567820240101unicode.xml");
        // The save dialog was offered the suggested name.
        EXPECT_EQ(script.Last().fileName, "1234567820240101unicode.xml");
    }
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("<journal/>"));
    EXPECT_EQ(FormMain->LastXmlFileName, target);
    FormMain->LastXmlFileName.clear();
    FormMain->StartDir = startDir;

    ModalScript script;
    // With no project file name the move command only asks for the project to be saved first.
    script.messageBox("Сначала сохраните проект!", IDOK);
    FormMain->NMoveToProjectClick(nullptr);
}

TEST_F(Sources, FailedCopiesAreReportedAndForgetNothing)
{
    const QString startDir = FormMain->StartDir;
    FormMain->StartDir = tempDir.path();
    // ASSERT_TRUE may only be used in a function returning void, which this lambda does.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto read = [](const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as the "<missing>" marker, so a check fails with a
        // readable value.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    write(tempDir.filePath("journal_unicode.xml"), "<journal/>");
    QDir().mkpath(tempDir.filePath("out"));
    const QString earlier = tempDir.filePath("out/earlier.xml");
    const QString target = tempDir.filePath("out/1234567820240101unicode.xml");

    // "Сохранить XML": the chosen place is remembered only when the file got there.
    const struct
    {
        const char* name;
        QString work;
        QString target;
        qint64 room;  // bytes the disk takes; -1: no limit
        // The errno whose program text the message must end with.
        int reason;
    } cases[] = {
        {"a folder that does not exist", "journal_unicode.xml", tempDir.filePath("gone/x.xml"), -1, ENOENT},
        {"a full disk", "journal_unicode.xml", target, 4, ENOSPC},
        {"the work file is gone", "journal_ansi.xml", target, -1, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the same old target and the same remembered file name.
        write(target, "old content");
        FormMain->LastXmlFileName = earlier;
        // Writes fail only where room is set; the limit ends with the iteration.
        std::optional<io::ScopedFailingWrites> full;
        if (c.room >= 0)
            full.emplace(c.room);
        ModalScript script;
        script.saveFile(c.target);
        script.messageBox("Не удалось сохранить файл XML\n" + c.target, IDOK);
        FormMain->SaveXmlAs(c.work, "1234567820240101unicode.xml");
        EXPECT_TRUE(script.Last().text.endsWith(bw::io::ErrorText(c.reason))) << script.Last().text.toStdString();
        EXPECT_EQ(script.Last().flags, 0x2010);
        EXPECT_EQ(FormMain->LastXmlFileName, earlier);
        // Even on a full disk the target keeps its old bytes.
        EXPECT_EQ(read(target), QByteArray("old content"));
    }

    // "Переместить в папку проекта" onto a full disk: the copy in the project's folder keeps
    // its bytes and the operator is told.
    QDir().mkpath(tempDir.filePath("project"));
    const QString moved = tempDir.filePath("project/journal_unicode.xml");
    write(moved, "old copy");
    // The project file lies in the project folder, which is where the move command copies the
    // page's file.
    FormMain->ProjectFileName = tempDir.filePath("project/p.kiv");
    auto* page = new QWidget;
    page->setProperty("Hint", tempDir.filePath("journal_unicode.xml"));
    FormMain->PageControlSource->addTab(page, QStringLiteral("journal_unicode.xml"));
    FormMain->PageControlSource->setCurrentWidget(page);
    const QString source = tempDir.filePath("journal_unicode.xml");
    // Every copy failure message starts with this prefix; the reason follows it.
    const QString copyFailed = "Не удалось скопировать файл в папку проекта\n" + source + "\nПапка проекта: "
        + tempDir.filePath("project") + "\n";
    {
        io::ScopedFailingWrites full(4);
        ModalScript script;
        script.messageBox(copyFailed + bw::io::ErrorText(ENOSPC), IDOK);
        FormMain->NMoveToProjectClick(nullptr);
    }
    EXPECT_EQ(read(moved), QByteArray("old copy"));
    // Without the write limit the same command copies the file and shows no message.
    FormMain->NMoveToProjectClick(nullptr);  // with room it is copied, silently
    EXPECT_EQ(read(moved), QByteArray("<journal/>"));

    // A source replaced on disk since it was opened: the message names it, the folder and
    // its own reason, never the copy that was not made; the earlier copy keeps its bytes.
    const struct
    {
        const char* name;
        // An empty function means the source is replaced by a named pipe instead.
        std::function<void()> replace;
        QString reason;
    } replaced[] = {
        {"deleted", [] {}, bw::io::ErrorText(ENOENT)},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(source)); }, QStringLiteral("Это папка, а не файл.")},
        {"a device", [&] { ASSERT_TRUE(QFile::link("/dev/zero", source)); },
         QStringLiteral("Это не обычный файл (канал, устройство или сокет), его нельзя открыть как документ.")},
        {"a pipe", {}, QStringLiteral("Это не обычный файл (канал, устройство или сокет), его нельзя открыть как документ.")},
    };
    for (const auto& c : replaced) {
        SCOPED_TRACE(c.name);
        write(moved, "old copy");
        // Removes the file the page's Hint points to before it is replaced.
        ASSERT_TRUE(QFile::remove(source));  // the file the page was opened from
        std::optional<FifoGuard> pipe;
        if (c.replace)
            c.replace();
        else
            pipe.emplace(source);
        {
            ModalScript script;
            script.messageBox(copyFailed + c.reason, IDOK);
            FormMain->NMoveToProjectClick(nullptr);
            // Every scripted message was shown.
            EXPECT_TRUE(script.Done());
            EXPECT_EQ(script.Last().flags, 0x2010);
        }
        EXPECT_EQ(read(moved), QByteArray("old copy"));
        if (pipe)
            EXPECT_FALSE(pipe->WasOpened());
        // rmdir clears the folder case and remove clears the link or pipe, then the regular source
        // is written again for the next case.
        QDir().rmdir(source);
        QFile::remove(source);
        write(source, "<journal/>");
    }
    // Deletes the page and restores the project name, the remembered XML file and StartDir for the
    // tests that follow.
    delete page;
    FormMain->ProjectFileName.clear();
    FormMain->LastXmlFileName.clear();
    FormMain->StartDir = startDir;
}
