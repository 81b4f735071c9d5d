// The work file shown in a real browser page: the run waits until the page has loaded; the
// page says so when the engine's process that showed it ends, and a work file too large for
// the engine's XML tree is shown by its start; either way the save command copies it whole.
#include "export/XmlRunSupport.h"
#include "shell/UnitPageSource.h"
#include "support/EngineProcess.h"
#include "support/ModalScript.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace bw;
using namespace bw::test;

class XmlFrameInBrowser : public XmlRunFixture
{
protected:
    void SetUp() override
    {
        XmlRunFixture::SetUp();
        TFormError::MakeXmlPage = {};  // the program's own browser page
    }

    // The text the page shows, read from the engine.
    static QString ShownText(TPageSource* page)
    {
        QString text;
        QEventLoop loop;
        page->CppWebBrowser->WebView()->page()->toPlainText([&](const QString& result) {
            text = result;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return text;
    }
};

TEST_F(XmlFrameInBrowser, WorkFileIsShownLoadedInTheLastTab)
{
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-21"));
    for (int mode : {int(rmTest), int(rmUnicode)}) {
        ModalScript script;
        if (mode == rmTest)
            script.message(QStringLiteral("Критических ошибок"));
        else
            script.form(QStringLiteral("FormControl"), [](ModalRequest&) {
                FormControl->bbCancelClick();
                return mrCancel;
            });
        Run(mode);
        auto* page = qobject_cast<TPageSource*>(FormMain->PageControlSource->currentWidget());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(XmlTabs(), QStringList{WorkFileName(mode)});
        EXPECT_FALSE(page->CppWebBrowser->Busy());
        EXPECT_EQ(QUrl(page->CppWebBrowser->LocationURL()), QUrl::fromLocalFile(WorkFilePath(mode)));
        EXPECT_TRUE(ShownText(page).contains(QStringLiteral("Вестник"))) << "mode " << mode;
    }
}

namespace {

// A "unicode" run whose confirmation is cancelled; the tab it shows.
TPageSource* RunCancelled(const std::function<void(int)>& run)
{
    {
        ModalScript script;
        script.form(QStringLiteral("FormControl"), [](ModalRequest&) {
            FormControl->bbCancelClick();
            return mrCancel;
        });
        run(rmUnicode);
    }
    return qobject_cast<TPageSource*>(FormMain->PageControlSource->currentWidget());
}

// The save command of the XML tab, into target; the bytes written there.
QByteArray SaveShownXml(const QString& target)
{
    {
        ModalScript script;
        script.saveFile(target);
        FormMain->NSaveXMLClick(FormMain->NSaveXML);
    }
    QFile file(target);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(XmlFrameInBrowser, AnEndedPageProcessIsSaidAndTheWorkFileStillSaves)
{
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-21"));
    TPageSource* page = RunCancelled(Run);
    ASSERT_NE(page, nullptr);
    TWebBrowser& browser = *page->CppWebBrowser;
    ASSERT_TRUE(ShownText(page).contains(QStringLiteral("Вестник")));

    ASSERT_TRUE(KillPageProcess(browser));
    ASSERT_TRUE(WaitForShownText(browser, KilledProcessMessage())) << ShownPageText(browser).toStdString();
    EXPECT_TRUE(ShownPageText(browser).contains(WorkFilePath(rmUnicode)));
    EXPECT_EQ(XmlTabs(), QStringList{WorkFileName(rmUnicode)});
    EXPECT_EQ(QUrl(browser.LocationURL()), QUrl::fromLocalFile(WorkFilePath(rmUnicode)));

    const QByteArray saved = SaveShownXml(QDir(tempDir.path()).filePath(QStringLiteral("saved.xml")));
    EXPECT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved, WorkFile(rmUnicode));

    browser.Refresh();
    EXPECT_TRUE(WaitForShownText(browser, QStringLiteral("Вестник")));
    EXPECT_FALSE(ShownPageText(browser).contains(KilledProcessMessage()));
}

TEST_F(XmlFrameInBrowser, AWorkFileTooLargeForTheTreeIsShownByItsStartAndSavedWhole)
{
    CompleteTitle();
    for (int i = 1; i <= 20; ++i)
        CompleteArticle(QStringLiteral("%1-%2").arg(i).arg(i + 1));
    // Limits this small file is over, as a run over thousands of articles is over the real ones.
    constexpr qint64 kTree = 2000;
    constexpr qint64 kText = 3000;
    TFormError::MakeXmlPage = [](QWidget* owner) {
        auto* page = new TPageSource(owner);
        page->CppWebBrowser->SetXmlLimits(kTree, kText);
        return page;
    };
    TPageSource* page = RunCancelled(Run);
    ASSERT_NE(page, nullptr);
    ASSERT_GT(WorkFile(rmUnicode).size(), kText);
    EXPECT_FALSE(page->CppWebBrowser->Busy());
    EXPECT_EQ(QUrl(page->CppWebBrowser->LocationURL()), QUrl::fromLocalFile(WorkFilePath(rmUnicode)));
    EXPECT_EQ(XmlTabs(), QStringList{WorkFileName(rmUnicode)});

    const QString shown = ShownText(page);
    const QString text = WorkText(rmUnicode);
    EXPECT_TRUE(shown.contains(QStringLiteral("слишком велик"))) << shown.left(500).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Показано начало файла"))) << shown.left(500).toStdString();
    // Its start as text (the file's own line ends aside), as many characters as the bytes hold.
    const QString start = text.left((kText - 2) / 2);
    EXPECT_TRUE(shown.contains(start.left(start.lastIndexOf(QStringLiteral("\r\n"))).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Статья 20-21")));

    const QByteArray saved = SaveShownXml(QDir(tempDir.path()).filePath(QStringLiteral("saved.xml")));
    EXPECT_EQ(saved, WorkFile(rmUnicode));
}
