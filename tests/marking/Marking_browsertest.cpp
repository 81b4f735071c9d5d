// Marking from documents shown in the real browser engine: a web page in a source tab,
// the built-in browser with "Только текст", and a PDF in the engine's viewer.
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/core/FieldCatalogue.h"
#include "platform/TWebBrowser.h"
#include "platform/core/RtfReader.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSource.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWebEngineView>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

namespace {
constexpr int kBoundMs = 20000;

QString fixture(const char* name)
{
    return QStringLiteral(BW_FIXTURES "/web/") + QLatin1String(name);
}

// The characters of a stored value with the formatting of each.
struct Stored
{
    QString text;
    QList<QTextCharFormat> formats;
    bool anyBold() const { return std::any_of(formats.begin(), formats.end(), [](auto& f) { return f.font().bold(); }); }
    bool anyItalic() const { return std::any_of(formats.begin(), formats.end(), [](auto& f) { return f.fontItalic(); }); }
    bool anySuper() const
    {
        return std::any_of(formats.begin(), formats.end(),
                           [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; });
    }
};

Stored stored(const TTreeNode* value)
{
    QTextDocument doc;
    EXPECT_TRUE(rtf::readRtf(value->Data()->Content, &doc));
    Stored s;
    s.text = doc.toPlainText();  // no-break spaces read as blanks
    QTextCursor c(&doc);
    for (int i = 1; i < doc.characterCount(); ++i) {
        c.setPosition(i);
        s.formats << c.charFormat();
    }
    return s;
}

// Selects everything on a web page as the operator's click and Ctrl+A would.
void selectAll(TWebBrowser* browser)
{
    QWidget* input = browser->WebView()->focusProxy();
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(input->width() - 20, input->height() - 20));
    browser->WebView()->triggerPageAction(QWebEnginePage::SelectAll);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->WebView()->hasSelection(); }, kBoundMs));
}

// A drag with the left button held, on the widget that takes the engine's input.
void drag(QWidget* target, QPoint from, QPoint to)
{
    QTest::mouseMove(target, from);
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        const QPointF at = from + QPointF(to - from) * i / 10;
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QTest::qWait(20);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}

// Mouse-down on a field button and the put of a plain field, as the button does it.
TTreeNode* mark(const QString& key, int top)
{
    FormInstrument->sbVolumeMouseDown(nullptr);
    return FormInstrument->PutValue(nullptr, key, top, QString());
}
}  // namespace

class MarkingInBrowser : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        FormMain->resize(1100, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FormMain));
    }
    void TearDown() override
    {
        FormMain->sbOnlyText->setChecked(false);
        while (FormMain->PageControlSource->count() > 1)
            delete FormMain->PageControlSource->widget(1);
        AppFixture::TearDown();
    }
    TPageSource* openSource(const QString& path)
    {
        ModalScript script;
        script.openFile(path);
        FormMain->NSourceOpenClick(FormMain->NSourceOpen);
        return qobject_cast<TPageSource*>(FormMain->PageControlSource->currentWidget());
    }
};

TEST_F(MarkingInBrowser, WebPageTabKeepsBoldItalicAndSuperscriptEvenWithOnlyTextDown)
{
    TPageSource* page = openSource(fixture("page1.html"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->SourceKind, 0);
    FormMain->sbOnlyText->setChecked(true);  // it concerns the built-in browser only
    selectAll(page->CppWebBrowser);
    TTreeNode* v = mark("Назв. выпуска", 169);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(FormInstrument->SourceKind, 0);
    EXPECT_EQ(FormInstrument->TextOnly, 0);
    const Stored s = stored(v);
    EXPECT_TRUE(s.text.contains(QStringLiteral("Обычный полужирный курсив E=mc2"))) << s.text.toStdString();
    EXPECT_TRUE(s.anyBold());
    EXPECT_TRUE(s.anyItalic());
    EXPECT_TRUE(s.anySuper());
    // "Обычный" followed by a (no-break) space is a word of the text, not a style name.
    EXPECT_EQ(v->Text().left(20).replace(QChar(QChar::Nbsp), QLatin1Char(' ')), QStringLiteral("Обычный полужирный к"));
}

TEST_F(MarkingInBrowser, BuiltInBrowserWithOnlyTextStoresPlainText)
{
    FormMain->NURLClick(FormMain->NURL);
    TWebBrowser* browser = FormMain->UrlBrowser();
    browser->Navigate(fixture("page1.html"));
    browser->WaitWhileBusy();
    FormMain->sbOnlyText->setChecked(true);
    selectAll(browser);
    TTreeNode* v = mark("Назв. выпуска", 169);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(FormInstrument->TextOnly, 1);
    const Stored s = stored(v);
    EXPECT_TRUE(s.text.contains(QStringLiteral("полужирный"))) << s.text.toStdString();
    EXPECT_FALSE(s.anyBold());
    EXPECT_FALSE(s.anySuper());
    FormMain->PageControlSource->setTabVisible(0, false);
}

TEST_F(MarkingInBrowser, PdfSelectionIsTakenFromTheViewerWindowFoundOnce)
{
    TPageSource* page = openSource(fixture("sample.pdf"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->SourceKind, 2);
    // The viewer lays the sample out the same way whenever it is 800 x 600: size the main
    // window so that the page's browser gets exactly that.
    for (int i = 0; i < 5 && page->CppWebBrowser->size() != QSize(800, 600); ++i) {
        const QSize d = QSize(800, 600) - page->CppWebBrowser->size();
        FormMain->resize(FormMain->size() + d);
        QTest::qWait(50);
    }
    ASSERT_EQ(page->CppWebBrowser->size(), QSize(800, 600));
    QWidget* input = page->CppWebBrowser->WebView()->focusProxy();
    ModalScript script;  // every try replaces the value before: no prompt may come
    TTreeNode* v = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (TTreeNode* old = FormInstrument->FindNode(nullptr, "Назв. выпуска", false))
                delete old;
            // The operator's drag over the first two lines, then the field button.
            drag(input, QPoint(356, 130), QPoint(570, 165));
            v = mark("Назв. выпуска", 169);
            return v && v->Text().contains(QStringLiteral("Заглавие"));
        },
        kBoundMs));
    EXPECT_EQ(FormInstrument->SourceKind, 2);
    QWidget* found = page->DocWnd;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FormInstrument->SourceWnd, found);
    // A second capture from the same page uses the window found the first time; Ctrl
    // appends it as a new paragraph.
    FormInstrument->AppendMode = 1;
    FormInstrument->CopySelection();
    FormInstrument->AppendToValueNode(v);
    EXPECT_EQ(page->DocWnd, found);
    EXPECT_EQ(stored(v).text.count(QStringLiteral("Заглавие")), 2) << stored(v).text.toStdString();
    FormInstrument->AppendMode = 0;
}

TEST_F(MarkingInBrowser, CaptureWithoutSelectionAnswersAtOnce)
{
    // A copy with nothing selected never fills the clipboard: the capture must not wait
    // for it, from a web page or from the PDF viewer.
    for (const char* name : {"page1.html", "sample.pdf"}) {
        SCOPED_TRACE(name);
        TPageSource* page = openSource(fixture(name));
        ASSERT_NE(page, nullptr);
        QTest::qWait(500);  // the viewer settles; nothing is selected
        ModalScript noPrompt;
        QElapsedTimer clock;
        clock.start();
        TTreeNode* v = mark("Номер тома", 70);
        EXPECT_LT(clock.elapsed(), 1000);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Text(), kNoData);
        delete v->Parent();
    }
}

TEST_F(MarkingInBrowser, APressDuringACaptureStartsNoSecondCapture)
{
    TPageSource* page = openSource(fixture("page1.html"));
    ASSERT_NE(page, nullptr);
    selectAll(page->CppWebBrowser);
    bw::TSpeedButton* volume = FormInstrument->Button(QStringLiteral("sbVolume"));
    bw::TSpeedButton* issue = FormInstrument->Button(QStringLiteral("sbIssue"));
    // While the first button's copy is on its way, the operator releases it and presses
    // and releases another field button.
    bool during = false;
    QTimer::singleShot(0, [&] {
        during = true;
        Q_EMIT volume->clicked(false);
        Q_EMIT issue->pressed();
        Q_EMIT issue->clicked(false);
    });
    ModalScript noPrompt;
    Q_EMIT volume->pressed();
    ASSERT_TRUE(during);
    TTreeNode* taken = FormInstrument->FindNode(nullptr, catalogue::CaptionOf("sbVolume"), false);
    ASSERT_NE(taken, nullptr);
    ASSERT_EQ(taken->Count(), 1);
    EXPECT_TRUE(taken->Item(0)->Text().startsWith(QStringLiteral("Обычный"))) << taken->Item(0)->Text().toStdString();
    EXPECT_EQ(FormInstrument->FindNode(nullptr, catalogue::CaptionOf("sbIssue"), false), nullptr);
}
