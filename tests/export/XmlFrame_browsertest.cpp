// The work file shown in a real browser page: the run waits until the page has loaded.
#include "export/XmlRunSupport.h"
#include "shell/UnitPageSource.h"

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
