/*
 * Runs the title and contents preview commands into real browser tabs and reads the loaded page
 * back through the web engine. The fixture points the start folder at a temporary directory, so
 * the saved pages land there. It leaves MakePreviewPage null, so each preview tab is a TPageSource
 * holding a browser. TearDown deletes every tab after the first and restores the folder, so each
 * test starts from the first tab alone.
 */
#include "export/UnitError.h"
#include "marking/UnitInstrument.h"
#include "platform/TWebBrowser.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSource.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace bw;
using bw::test::AppFixture;

namespace {

constexpr int kBoundMs = 20000;  // generous bound for the engine's asynchronous answers

// toPlainText answers asynchronously through its callback. qWaitFor spins the event loop until the
// callback sets done or kBoundMs passes. On timeout the test is marked failed but an empty string
// is still returned, so the callers' checks fail rather than stop.
QString PageText(TWebBrowser* browser)
{
    QString text;
    bool done = false;
    browser->WebView()->page()->toPlainText([&](const QString& result) {
        text = result;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kBoundMs))
        ADD_FAILURE() << "the page gave no text";
    return text;
}

}  // namespace

class PreviewInBrowser : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_startDir = FormMain->StartDir;
        FormMain->StartDir = tempDir.path();
        TFormError::MakePreviewPage = nullptr;
    }
    void TearDown() override
    {
        // Deleting a page widget also removes its tab, so the count drops on each pass; index 0 is
        // never touched.
        while (FormMain->PageControlSource->count() > 1)
            delete FormMain->PageControlSource->widget(1);
        FormMain->StartDir = m_startDir;
        AppFixture::TearDown();
    }
    QString m_startDir;
};

TEST_F(PreviewInBrowser, TheSavedPageLoadsInABrowserTabThatTheNextRunReplaces)
{
    FormTree->SetActivePage(0);
    TTreeNode* journal = FormInstrument->AddNode(nullptr, QStringLiteral("Журнал [RUS]"), 37);
    FormInstrument->AddValueNode(FormInstrument->AddNode(journal, QStringLiteral("Название"), 4),
                                 QStringLiteral("Вестник & <наука>"), false);

    FormMain->NPreViewArticleHTML->trigger();
    QTabWidget* tabs = FormMain->PageControlSource;
    auto* first = qobject_cast<TPageSource*>(tabs->currentWidget());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("view_title.html"));
    EXPECT_EQ(tabs->currentIndex(), tabs->count() - 1);
    // The run waited for the load: the page is there, read as UTF-8, its values as text.
    EXPECT_FALSE(first->CppWebBrowser->Busy());
    // Both sides are compared as QUrl, so the local path of the saved file is matched in URL form.
    EXPECT_EQ(QUrl(first->CppWebBrowser->LocationURL()),
              QUrl::fromLocalFile(QDir(tempDir.path()).filePath(QStringLiteral("view_title.html"))));
    const QString text = PageText(first->CppWebBrowser);
    // The ampersand and angle brackets come back as literal page text, which shows the value was
    // escaped in the HTML rather than taken as markup.
    EXPECT_TRUE(text.contains(QStringLiteral("Вестник & <наука>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ISSN/Код Velk")));

    // The second run must delete the first tab, which makes the QPointer null, and add one in its
    // place, so the count stays the same.
    const int count = tabs->count();
    const QPointer<QWidget> old(first);
    FormMain->NPreViewArticleHTML->trigger();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(tabs->count(), count);
    auto* second = qobject_cast<TPageSource*>(tabs->currentWidget());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("view_title.html"));
    EXPECT_TRUE(PageText(second->CppWebBrowser).contains(QStringLiteral("Вестник & <наука>")));
}

TEST_F(PreviewInBrowser, TheContentsPageShowsBesideTheTitlePage)
{
    FormMain->NPreViewArticleHTML->trigger();
    FormMain->NPreViewContent->trigger();
    QTabWidget* tabs = FormMain->PageControlSource;
    // At least three tabs: the first one, then the title tab, then the contents tab, which is last
    // and current.
    ASSERT_GE(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(tabs->count() - 2), QStringLiteral("view_title.html"));
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), QStringLiteral("view_issue.html"));
    auto* contents = qobject_cast<TPageSource*>(tabs->currentWidget());
    ASSERT_NE(contents, nullptr);
    const QString text = PageText(contents->CppWebBrowser);
    EXPECT_TRUE(text.contains(QStringLiteral("Всего статей"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Название статьи")));
}
