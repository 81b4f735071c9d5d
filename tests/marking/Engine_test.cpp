#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitPrompt.h"
#include "platform/core/RtfReader.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSourceRTF.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTest>
#include <QTextDocument>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

namespace {
void putOnClipboard(const QString& html, const QString& text)
{
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

// The plain text of a stored value.
QString storedText(const TTreeNode* value)
{
    QTextDocument doc;
    rtf::readRtf(value->Data()->Content, &doc);
    return doc.toRawText().replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
}

QTextCharFormat formatAt(const TTreeNode* value, int position)
{
    QTextDocument doc;
    rtf::readRtf(value->Data()->Content, &doc);
    QTextCursor c(&doc);
    c.setPosition(position + 1);
    return c.charFormat();
}

auto choose(int button)
{
    return [button](ModalRequest&) {
        QPushButton* b = button == 1 ? FormPrompt->Button1 : button == 2 ? FormPrompt->Button2 : FormPrompt->Button3;
        FormPrompt->ButtonClick(b);
        return FormPrompt->ModalResult();
    };
}
}  // namespace

class Engine : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        FormInstrument->AppendMode = 0;
        FormInstrument->TextOnly = 0;
        FormInstrument->SourceKind = -1;
        FormEdit->TrimMode = 0;
    }
    TTreeNode* put(const QString& html, const QString& key = QStringLiteral("Номер тома"))
    {
        putOnClipboard(html, QString());
        return FormInstrument->PutValue(nullptr, key, 70, QString());
    }
};

TEST_F(Engine, PutRuleFillsANewCategoryAndAnEmptyValueWithoutAPrompt)
{
    ModalScript noPrompt;
    TTreeNode* v = put("<b>12</b>");
    ASSERT_NE(v, nullptr);
    TTreeNode* category = v->Parent();
    EXPECT_EQ(category->Text(), "Номер тома");
    EXPECT_EQ(category->Data()->PlaceIndex, 70);
    EXPECT_EQ(category->ImageIndex(), imgField);
    EXPECT_EQ(v->Text(), "12");
    EXPECT_EQ(v->Data()->FlagInfo, 1);
    EXPECT_EQ(v->Data()->PlaceIndex, 1);
    EXPECT_TRUE(formatAt(v, 0).font().bold());
    EXPECT_EQ(FormMain->Modified, 1);

    // An empty value ("нет данных") is replaced without asking.
    delete category->Item(0);
    FormInstrument->AddValueNode(category, QString(), false);
    EXPECT_EQ(category->Item(0)->Text(), kNoData);
    put("13");
    EXPECT_EQ(category->Count(), 1);
    EXPECT_EQ(category->Item(0)->Text(), "13");
}

TEST_F(Engine, ExistingValueIsReplacedAppendedOrKeptAsThePromptSays)
{
    put("старое");
    struct Case { int button; int ctrl; QString expected; bool asked; } cases[] = {
        {3, 0, "старое", true},           // cancel
        {2, 0, "старое\nвторое", true},   // append as a new paragraph
        {1, 0, "третье", true},           // replace
        {0, 1, "третье\nчетвертое", false},  // Ctrl held: append without a prompt
    };
    const QString news[] = {"первое", "второе", "третье", "четвертое"};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        ModalScript script;
        if (c.asked)
            script.form("FormPrompt", choose(c.button));
        FormInstrument->AppendMode = c.ctrl;
        put(news[i++]);
        TTreeNode* category = FormInstrument->FindNode(nullptr, "Номер тома", false);
        ASSERT_EQ(category->Count(), 1);
        EXPECT_EQ(storedText(category->Item(0)), c.expected);
        if (c.asked) {
            EXPECT_EQ(FormPrompt->windowTitle(), "Выбор операции.");
            EXPECT_TRUE(FormPrompt->Label1->text().startsWith("<Номер тома> = старое"));
        }
    }
}

TEST_F(Engine, GroupFieldsShowTheirHeadInThePrompt)
{
    TTreeNode* group = FormInstrument->AddNode(nullptr, "Журнал [RUS]", 37);
    putOnClipboard("Вестник", QString());
    FormInstrument->PutValue(group, "Название", 4, "Журнал [RUS]\n");
    ModalScript script;
    script.form("FormPrompt", choose(3));
    putOnClipboard("Другой", QString());
    FormInstrument->PutValue(group, "Название", 4, "Журнал [RUS]\n");
    EXPECT_EQ(FormPrompt->Label1->text(), "Журнал [RUS]\n");
    EXPECT_EQ(FormPrompt->Label2->text(), "<Название> = Вестник");
}

TEST_F(Engine, LabelRule)
{
    const QString a35(35, QLatin1Char('a'));
    struct Case { QString text; int trim; int sourceKind; QString label; QString stored; } cases[] = {
        {a35, 0, -1, a35, a35},
        {a35 + "b", 0, -1, a35 + QChar(0x2026), a35 + "b"},
        // A character of two code units (an emoji, a mathematical letter) is never cut in half.
        {a35.left(34) + "😀b", 0, -1, a35.left(34) + "😀" + QChar(0x2026), a35.left(34) + "😀b"},
        {a35.left(34) + "😀", 0, -1, a35.left(34) + "😀", a35.left(34) + "😀"},
        {a35.left(33) + "𝛼b", 0, -1, a35.left(33) + "𝛼" + QChar(0x2026), a35.left(33) + "𝛼b"},
        {"  первая\nвторая \n", 0, -1, "первая  вторая", "первая\nвторая"},
        {"   \n  ", 0, -1, "нет данных", ""},
        {"Иванов И.И.,", 1, -1, "Иванов И.И", "Иванов И.И"},
        {"Иванов И.И.,", 2, -1, "Иванов И.И.", "Иванов И.И."},
        {"МГУ; ", 1, -1, "МГУ", "МГУ"},
        {"ОбычныйЗаглавие статьи\nтекст", 0, 0, "Заглавие статьи  текст", "Заглавие статьи\nтекст"},
        {"обычный заглавие", 0, 0, "обычный заглавие", "обычный заглавие"},
        {"Обычный\nтекст", 0, 0, "Обычный  текст", "Обычный\nтекст"},  // a word on its own line
        {"Обычный, но не простой случай", 0, 0, "Обычный, но не простой случай", "Обычный, но не простой случай"},
        {"Обычный1. Иванов", 0, 0, "1. Иванов", "1. Иванов"},
        {"ОбычныйТерминСписокОпределенийАдресЦитатыФорматированный.", 0, 0, ".", "."},
        {"ОбычныйЗаглавие", 0, -1, "ОбычныйЗаглавие", "ОбычныйЗаглавие"},  // not a web capture
        // A first line that holds the name as a word before a blank is text, glued or not.
        {"ОбычныйЗаглавие и обычный текст", 0, 0, "ОбычныйЗаглавие и обычный текст",
         "ОбычныйЗаглавие и обычный текст"},
        {"ОбычныйЗаглавие и Обычный\u00a0текст", 0, 0, "ОбычныйЗаглавие и Обычный текст",
         "ОбычныйЗаглавие и Обычный текст"},
        {"ОбычныйЗаглавие\nи обычный текст", 0, 0, "Заглавие  и обычный текст", "Заглавие\nи обычный текст"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        FormEdit->TrimMode = c.trim;
        FormInstrument->SourceKind = c.sourceKind;
        FormEdit->RichEditInfo->setPlainText(c.text);
        EXPECT_EQ(FormEdit->GetCleanText(), c.label);
        EXPECT_EQ(FormEdit->RichEditInfo->RawText(), c.stored);
    }
}

TEST_F(Engine, RichTextSourceIsGreyedRememberedAndKeepsItsFormatting)
{
    auto* page = new TPageSourceRTF(FormMain);
    const int index = FormMain->PageControlSource->addTab(page, "src.rtf");
    FormMain->PageControlSource->setCurrentIndex(index);
    page->RichEdit->setHtml("<p>Заглавие <i>курсив</i> H<sub>2</sub>O</p>");
    page->RichEdit->SetSelection(9, 10);  // "курсив H2O"
    FormInstrument->sbVolumeMouseDown(nullptr);
    EXPECT_EQ(FormInstrument->SourceKind, -1);
    EXPECT_EQ(page->LastSelStart, 9);
    EXPECT_EQ(page->LastSelLength, 10);
    QTextCursor c(page->RichEdit->document());
    c.setPosition(11);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0x80, 0x80, 0x80));

    TTreeNode* v = FormInstrument->PutValue(nullptr, "Заглавие [RUS]", 169, QString());
    EXPECT_EQ(storedText(v), "курсив H2O");
    EXPECT_TRUE(formatAt(v, 1).fontItalic());
    EXPECT_EQ(formatAt(v, 8).verticalAlignment(), QTextCharFormat::AlignSubScript);
    // The grey of the source does not travel into the value.
    EXPECT_NE(formatAt(v, 1).foreground().color(), QColor(0x80, 0x80, 0x80));
    delete page;
}

// The grey of a capture is the program's mark: it leaves no undo steps behind on a page the
// operator has not edited (they piled up over a session), yet an operator's edit stays
// undoable after captures.
TEST_F(Engine, CapturesKeepTheSourcePagesUndoHistoryAsItWas)
{
    auto* page = new TPageSourceRTF(FormMain);
    FormMain->PageControlSource->setCurrentIndex(FormMain->PageControlSource->addTab(page, "src.rtf"));
    page->RichEdit->setHtml("<p>первый абзац <i>курсив</i></p><p>второй абзац</p>");
    QTextDocument* doc = page->RichEdit->document();
    auto capture = [&](int start, int length) {
        page->RichEdit->SetSelection(start, length);
        FormInstrument->sbVolumeMouseDown(nullptr);
        QTextCursor c(doc);
        c.setPosition(start + 1);
        EXPECT_EQ(c.charFormat().foreground().color(), QColor(0x80, 0x80, 0x80));
    };
    capture(0, 20);
    capture(21, 6);
    EXPECT_EQ(doc->availableUndoSteps(), 0);
    EXPECT_FALSE(doc->isUndoAvailable());
    EXPECT_TRUE(doc->isUndoRedoEnabled());

    // The operator types into the source; later captures do not take that edit away.
    page->RichEdit->SetSelection(0, 0);
    QTest::keyClicks(page->RichEdit, "X");
    ASSERT_TRUE(doc->isUndoAvailable());
    capture(22, 5);
    while (doc->isUndoAvailable())
        doc->undo();
    EXPECT_EQ(page->RichEdit->RawText(), "первый абзац курсив\nвторой абзац");
    delete page;
}

TEST_F(Engine, TextOnlyPastesThePlainText)
{
    putOnClipboard("<b>жирный</b>", "жирный");
    FormInstrument->TextOnly = 1;
    TTreeNode* v = FormInstrument->PutValue(nullptr, "Номер тома", 70, QString());
    EXPECT_FALSE(formatAt(v, 1).font().bold());
    EXPECT_EQ(storedText(v), "жирный");
}

TEST_F(Engine, FindNodeExactOrPartialAmongChildren)
{
    TTreeNode* a = FormInstrument->AddNode(nullptr, "Автор [1]", 103);
    FormInstrument->AddNode(a, "Транслитерация [RUS]", 1);
    EXPECT_EQ(FormInstrument->FindNode(nullptr, "Автор", false), nullptr);
    EXPECT_EQ(FormInstrument->FindNode(nullptr, "Автор", true), a);
    EXPECT_EQ(FormInstrument->FindNode(a, "Транслитерация [RUS]", false)->Parent(), a);
}

TEST_F(Engine, EditorCaseToggleAndSaveRules)
{
    TTreeNode* v = put("<i>значение</i>");
    FormEdit->EditedNode = v;
    {
        // Unchanged: nothing is stored, whatever closes the editor.
        FormMain->Modified = 0;
        const QByteArray before = v->Data()->Content;
        ModalScript script;
        script.form("FormEdit", [](ModalRequest&) {
            FormEdit->bbOkClick();
            return FormEdit->ModalResult();
        });
        FormEdit->ShowModal();
        EXPECT_EQ(v->Data()->Content, before);
        EXPECT_EQ(FormMain->Modified, 0);
        EXPECT_EQ(FormEdit->windowTitle(), "Элемент <Номер тома>");
    }
    {
        ModalScript script;
        script.form("FormEdit", [](ModalRequest&) {
            FormEdit->RichEditInfo->selectAll();
            FormEdit->BitBtnCaseClick();
            EXPECT_EQ(FormEdit->RichEditInfo->RawText(), "ЗНАЧЕНИЕ");
            FormEdit->BitBtnCaseClick();
            EXPECT_EQ(FormEdit->RichEditInfo->RawText(), "значение");
            FormEdit->BitBtnCaseClick();
            QTest::keyClick(FormEdit, Qt::Key_Escape);  // closes with the result still open
            return FormEdit->ModalResult();
        });
        script.messageBox("Сохранить изменения?", IDYES);
        FormEdit->ShowModal();
    }
    EXPECT_EQ(v->Text(), "ЗНАЧЕНИЕ");
    EXPECT_TRUE(formatAt(v, 1).fontItalic());
    // The edited value is a change of the project.
    EXPECT_EQ(FormMain->Modified, 1);
    FormEdit->EditedNode = nullptr;
}

TEST_F(Engine, FormattedClipboardIsStoredAsTheOperatorSawIt)
{
    const QString tableLabel = QStringLiteral("1. Иванов И.И. Книга.  2. Петров П.") + QChar(0x2026);
    struct Case { const char* name; int sourceKind; QString html; QString label; QString stored; } cases[] = {
        {"coloured words", -1,
         "<span style='color:#0000ff'>Иванов</span> и <span style='color:#0000ff'>Петров</span>",
         "Иванов и Петров", "Иванов и Петров"},
        {"coloured reference", -1,
         "<p><span style='color:#0000ff'>Иванов И.И.</span> Книга // <span style='color:#0000ff'>Журнал</span>. 2001.</p>",
         "Иванов И.И. Книга // Журнал. 2001.", "Иванов И.И. Книга // Журнал. 2001."},
        {"table rows are lines, cells joined by a blank", -1,
         "<table><tr><td>1.</td><td>Иванов И.И. Книга.</td></tr><tr><td>2.</td><td>Петров П.П. Статья.</td></tr></table>",
         tableLabel, "1. Иванов И.И. Книга.\n2. Петров П.П. Статья."},
        {"empty cells and paragraphs around a table", -1,
         "<p></p><table><tr><td></td><td><b>Заглавие</b></td><td> </td><td>статьи</td></tr></table><p></p>",
         "Заглавие статьи", "Заглавие статьи"},
        {"trailing no-break space", 0, "<b>3</b>&nbsp;", "3", "3"},
        {"no-break space after a subscript", 0, "CO<sub>2</sub>&nbsp;и H<sub>2</sub>O", "CO2 и H2O", "CO2 и H2O"},
        {"narrow and figure spaces", 0, "12&#8239;345&#8199;678", "12 345 678", "12 345 678"},
        {"leading word Обычный", 0, "Обычный, но не простой случай", "Обычный, но не простой случай",
         "Обычный, но не простой случай"},
        {"glued style name", 0, "<p>ОбычныйЗаглавие</p>", "Заглавие", "Заглавие"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormInstrument->SourceKind = c.sourceKind;
        TTreeNode* v = put(c.html, QStringLiteral("Заглавие [RUS]"));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Text(), c.label);
        EXPECT_EQ(storedText(v), c.stored);
        // The label rule leaves no colour behind.
        QTextDocument doc;
        rtf::readRtf(v->Data()->Content, &doc);
        QTextCursor at(&doc);
        for (int i = 1; i < doc.characterCount(); ++i) {
            at.setPosition(i);
            EXPECT_FALSE(at.charFormat().hasProperty(QTextFormat::ForegroundBrush)) << i;
        }
        delete v->Parent();
    }
}

TEST_F(Engine, EditorSavesAnUnformattedValueAndItsSizeBoxFollowsTheCaret)
{
    TTreeNode* v = put("<i>крупно</i> мелко");
    FormEdit->EditedNode = v;
    int sizeAtStart = 0;
    int sizeAtEnd = 0;
    ModalScript script;
    script.form("FormEdit", [&](ModalRequest&) {
        FormEdit->RichEditInfo->SetSelection(0, 6);  // "крупно" at 20 points
        FormEdit->RichEditInfo->SetSelSize(20);
        FormEdit->RichEditInfo->SetSelection(3, 0);
        sizeAtStart = FormEdit->ComboBox1->currentText().toInt();
        FormEdit->RichEditInfo->moveCursor(QTextCursor::End);  // a caret move, no selection
        sizeAtEnd = FormEdit->ComboBox1->currentText().toInt();
        FormEdit->BitBtn1Click();
        FormEdit->bbOkClick();
        return FormEdit->ModalResult();
    });
    FormEdit->ShowModal();
    FormEdit->EditedNode = nullptr;
    EXPECT_EQ(sizeAtStart, 20);
    EXPECT_EQ(sizeAtEnd, 12);
    EXPECT_EQ(storedText(v), "крупно мелко");
    EXPECT_FALSE(formatAt(v, 2).fontItalic());
    EXPECT_NE(qRound(formatAt(v, 2).fontPointSize()), 20);
}

TEST_F(Engine, SizeBoxShowsTheTextsSizeAndSetsTheChosenOne)
{
    TTreeNode* v = put("мелко средне крупно");
    FormEdit->EditedNode = v;
    QStringList shown;
    QString afterChoice;
    QList<int> sizesAfterChoice;
    ModalScript script;
    script.form("FormEdit", [&](ModalRequest&) {
        bw::TRichEdit* edit = FormEdit->RichEditInfo;
        // Sizes in the list and between its items, at the caret and for a selection.
        const struct { int from; int length; int points; } runs[] = {{0, 5, 13}, {6, 6, 12}, {13, 6, 7}};
        for (const auto& r : runs) {
            edit->SetSelection(r.from, r.length);
            edit->SetSelSize(r.points);
        }
        for (const auto& r : runs) {
            edit->SetSelection(r.from + 2, 0);
            shown << FormEdit->ComboBox1->currentText();
            edit->SetSelection(r.from, r.length);
            shown << FormEdit->ComboBox1->currentText();
        }
        // With the caret in the 13-point word, "14" chosen from the list sets the whole text.
        edit->SetSelection(2, 0);
        FormEdit->ComboBox1->showPopup();
        QAbstractItemView* list = FormEdit->ComboBox1->view();
        for (int i = 0; i < FormEdit->ComboBox1->count() && list->currentIndex().data().toString() != "14"; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        afterChoice = FormEdit->ComboBox1->currentText();
        QTextCursor at(edit->document());
        for (int i = 1; i < edit->document()->characterCount(); ++i) {
            at.setPosition(i);
            sizesAfterChoice << qRound(at.charFormat().fontPointSize());
        }
        FormEdit->bbCancelClick();
        return FormEdit->ModalResult();
    });
    FormEdit->ShowModal();
    FormEdit->EditedNode = nullptr;
    EXPECT_EQ(shown, QStringList({"13", "13", "12", "12", "7", "7"}));
    EXPECT_EQ(afterChoice, "14");
    EXPECT_EQ(sizesAfterChoice, QList<int>(19, 14));
}

namespace {

// Chooses a size from the size box's list by keys, as the operator does.
void chooseSize(const QString& size)
{
    QComboBox* box = FormEdit->ComboBox1;
    box->showPopup();
    QAbstractItemView* list = box->view();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < box->count() && list->currentIndex().data().toString() != size; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
}

}  // namespace

// The size box shows the size of the selected characters, however the selection was made:
// a selection made backwards does not show the size of the character before it.
TEST_F(Engine, SizeBoxFollowsASelectionMadeEitherWay)
{
    TTreeNode* v = put("мелко крупно мелко");
    FormEdit->EditedNode = v;
    const struct
    {
        const char* name;
        int caret;
        Qt::Key key;
        int presses;
        QString shown;
    } cases[] = {
        {"backwards over the large word", 12, Qt::Key_Left, 6, "13"},
        {"forwards over the large word", 6, Qt::Key_Right, 6, "13"},
        {"backwards within the large word", 12, Qt::Key_Left, 3, "13"},
        {"backwards over the small word after it", 18, Qt::Key_Left, 5, "9"},
        {"forwards over the small word after it", 13, Qt::Key_Right, 5, "9"},
        {"backwards over the first word", 5, Qt::Key_Left, 5, "9"},
    };
    QStringList shown;
    QString dragged;
    ModalScript script;
    script.form("FormEdit", [&](ModalRequest&) {
        bw::TRichEdit* edit = FormEdit->RichEditInfo;
        // "крупно " at 13 points, the rest at 9.
        edit->SetSelection(0, 18);
        edit->SetSelSize(9);
        edit->SetSelection(6, 7);
        edit->SetSelSize(13);
        for (const auto& c : cases) {
            edit->SetSelection(c.caret, 0);
            for (int i = 0; i < c.presses; ++i)
                QTest::keyClick(edit, c.key, Qt::ShiftModifier);
            shown << FormEdit->ComboBox1->currentText();
        }
        // A drag from the large word's end to its start, in the editor on the screen.
        FormEdit->show();
        QApplication::processEvents();
        QTextCursor at(edit->document());
        at.setPosition(12);
        const QPoint from = edit->cursorRect(at).center();
        at.setPosition(6);
        const QPoint to = edit->cursorRect(at).center();
        edit->SetSelection(0, 0);
        QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(edit->viewport(), to);
        QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, to);
        EXPECT_EQ(edit->SelStart(), 6);
        EXPECT_EQ(edit->SelLength(), 6);
        dragged = FormEdit->ComboBox1->currentText();
        FormEdit->hide();
        FormEdit->bbCancelClick();
        return FormEdit->ModalResult();
    });
    FormEdit->ShowModal();
    FormEdit->EditedNode = nullptr;
    QStringList expected;
    for (const auto& c : cases)
        expected << c.shown;
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(dragged, "13");
}

// In an empty editor a chosen size is the size of what is typed next, and the box keeps
// showing it, also after a click back into the editor.
TEST_F(Engine, SizeChosenInAnEmptyEditorIsTheSizeOfWhatIsTyped)
{
    TTreeNode* v = put("старое значение");
    FormEdit->EditedNode = v;
    QStringList shown;
    QList<int> typed;
    ModalScript script;
    script.form("FormEdit", [&](ModalRequest&) {
        bw::TRichEdit* edit = FormEdit->RichEditInfo;
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        EXPECT_TRUE(edit->document()->isEmpty());
        chooseSize("16");
        shown << FormEdit->ComboBox1->currentText();
        // Back into the editor with the mouse, then typed.
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        shown << FormEdit->ComboBox1->currentText();
        QTest::keyClicks(edit, "abc");
        shown << FormEdit->ComboBox1->currentText();
        QTextCursor at(edit->document());
        for (int i = 1; i < edit->document()->characterCount(); ++i) {
            at.setPosition(i);
            typed << qRound(at.charFormat().fontPointSize());
        }
        FormEdit->bbOkClick();
        return FormEdit->ModalResult();
    });
    FormEdit->ShowModal();
    FormEdit->EditedNode = nullptr;
    EXPECT_EQ(shown, QStringList({"16", "16", "16"}));
    EXPECT_EQ(typed, QList<int>({16, 16, 16}));
    EXPECT_EQ(storedText(v), "abc");
    EXPECT_EQ(qRound(formatAt(v, 1).fontPointSize()), 16);
}

namespace {

// The editor on the screen with the keyboard focus, so that keys go where an operator's go.
QWidget* focusedEditor()
{
    FormEdit->show();
    // In a fresh test process the main window may be made active after the editor was;
    // the editor is made active again until it holds the focus.
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            if (QApplication::activeWindow() != FormEdit)
                FormEdit->activateWindow();
            FormEdit->RichEditInfo->setFocus();
            return QApplication::focusWidget() == FormEdit->RichEditInfo;
        },
        5000));
    return QApplication::focusWidget();
}

// Each character's size in points.
QList<int> sizesOf(const bw::TRichEdit* edit)
{
    QList<int> sizes;
    QTextCursor at(edit->document());
    for (int i = 1; i < edit->document()->characterCount(); ++i) {
        at.setPosition(i);
        sizes << qRound(at.charFormat().fontPointSize());
    }
    return sizes;
}

}  // namespace

// A selection of characters of different sizes shows no size in the box; a choice from the
// list gives them all the one chosen.
TEST_F(Engine, SizeBoxIsEmptyForASelectionOfMixedSizes)
{
    TTreeNode* v = put("мелко крупно мелко");
    FormEdit->EditedNode = v;
    const struct
    {
        const char* name;
        int caret;
        QKeyCombination keys;
        QString shown;
    } cases[] = {
        {"Shift+End over all of it", 0, Qt::ShiftModifier | Qt::Key_End, ""},
        {"Shift+Home back over all of it", 18, Qt::ShiftModifier | Qt::Key_Home, ""},
        {"Shift+Home back over the large word and the first", 12, Qt::ShiftModifier | Qt::Key_Home, ""},
        {"Ctrl+A", 3, Qt::ControlModifier | Qt::Key_A, ""},
        {"Shift+End over the last small word alone", 13, Qt::ShiftModifier | Qt::Key_End, "9"},
        {"Shift+Home back over the first small word alone", 5, Qt::ShiftModifier | Qt::Key_Home, "9"},
    };
    QStringList shown;
    QList<int> sizes;
    ModalScript script;
    script.form("FormEdit", [&](ModalRequest&) {
        bw::TRichEdit* edit = FormEdit->RichEditInfo;
        edit->SetSelection(0, 18);
        edit->SetSelSize(9);
        edit->SetSelection(6, 7);
        edit->SetSelSize(13);
        QWidget* keys = focusedEditor();
        EXPECT_EQ(keys, edit);
        for (const auto& c : cases) {
            edit->SetSelection(c.caret, 0);
            QTest::keyClick(keys, c.keys.key(), c.keys.keyboardModifiers());
            shown << FormEdit->ComboBox1->currentText();
        }
        // All of it selected, "16" chosen.
        QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
        chooseSize("16");
        shown << FormEdit->ComboBox1->currentText();
        sizes = sizesOf(edit);
        FormEdit->hide();
        FormEdit->bbCancelClick();
        return FormEdit->ModalResult();
    });
    FormEdit->ShowModal();
    FormEdit->EditedNode = nullptr;
    QStringList expected;
    for (const auto& c : cases)
        expected << c.shown;
    expected << "16";
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(sizes, QList<int>(18, 16));
}

// A size chosen with only the caret in the text gives the whole value that size, and the
// operator goes on typing where the caret was: the keys reach the text, which they add to
// and do not replace. Undo takes the size back, and the box shows it.
TEST_F(Engine, TypingAfterASizeIsChosenGoesOnInTheText)
{
    TTreeNode* v = put("начало конец");
    FormEdit->EditedNode = v;
    QString typedInto;
    QString text;
    QList<int> sizes;
    QStringList shown;
    ModalScript script;
    script.form("FormEdit", [&](ModalRequest&) {
        bw::TRichEdit* edit = FormEdit->RichEditInfo;
        QWidget* keys = focusedEditor();
        edit->SetSelection(6, 0);
        chooseSize("16");
        typedInto = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        shown << FormEdit->ComboBox1->currentText();
        QTest::keyClicks(QApplication::focusWidget(), "xy");
        text = edit->toPlainText();
        sizes = sizesOf(edit);
        // A word selected and made larger, then Undo with the selection where it stands.
        edit->SetSelection(0, 6);
        chooseSize("20");
        shown << FormEdit->ComboBox1->currentText();
        QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
        shown << FormEdit->ComboBox1->currentText();
        FormEdit->hide();
        FormEdit->bbCancelClick();
        return FormEdit->ModalResult();
    });
    FormEdit->ShowModal();
    FormEdit->EditedNode = nullptr;
    EXPECT_EQ(typedInto, "RichEditInfo");
    EXPECT_EQ(text, "началоxy конец");
    EXPECT_EQ(sizes, QList<int>(14, 16));
    EXPECT_EQ(shown, QStringList({"16", "20", "16"}));
}

namespace {

// Clicks an item of the editor's context menu, opened over the text as a right click opens it.
void clickInContextMenu(bw::TRichEdit* edit, const QString& item)
{
    const QPoint at(10, 10);
    QContextMenuEvent open(QContextMenuEvent::Mouse, at, edit->viewport()->mapToGlobal(at));
    QApplication::sendEvent(edit->viewport(), &open);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* action = menu->findChild<QAction*>(item);
    ASSERT_NE(action, nullptr) << item.toStdString();
    ASSERT_TRUE(action->isEnabled()) << item.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

}  // namespace

// Undo and Redo of a size given to the whole text: the text comes back with nothing
// selected, and the box shows the size at the caret, as after any other move of the caret;
// by keys (Redo as Ctrl+Shift+Z and, as on Windows, Ctrl+Y) and from the context menu alike.
TEST_F(Engine, SizeBoxShowsTheSizeAtTheCaretAfterUndoAndRedo)
{
    struct Shown
    {
        QString box;
        bool selected;
        int sizeAtCaret;  // of the character before the caret
    };
    for (const std::string way : {"keys", "ctrl+y", "context menu"}) {
        SCOPED_TRACE(way);
        const bool byMenu = way == "context menu";
        TTreeNode* v = put("крупно мелко");
        FormEdit->EditedNode = v;
        QList<Shown> shown;
        QList<int> sizesAfterUndo;
        ModalScript script;
        script.form("FormEdit", [&](ModalRequest&) {
            bw::TRichEdit* edit = FormEdit->RichEditInfo;
            edit->SetSelection(0, 6);
            edit->SetSelSize(20);
            QWidget* keys = focusedEditor();
            QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
            chooseSize("18");
            const auto look = [&] {
                const QTextCursor c = edit->textCursor();
                shown.append({FormEdit->ComboBox1->currentText(), c.hasSelection(),
                              qRound(c.charFormat().fontPointSize())});
            };
            if (byMenu)
                clickInContextMenu(edit, "edit-undo");
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
            look();
            sizesAfterUndo = sizesOf(edit);
            if (byMenu)
                clickInContextMenu(edit, "edit-redo");
            else if (way == "ctrl+y")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            look();
            FormEdit->hide();
            FormEdit->bbCancelClick();
            return FormEdit->ModalResult();
        });
        FormEdit->ShowModal();
        FormEdit->EditedNode = nullptr;
        QList<int> mixed(6, 20);
        mixed << QList<int>(6, 12);
        EXPECT_EQ(sizesAfterUndo, mixed);
        ASSERT_EQ(shown.size(), 2);
        for (const Shown& s : shown) {
            EXPECT_FALSE(s.selected);
            EXPECT_EQ(s.box, QString::number(s.sizeAtCaret));
        }
        EXPECT_EQ(shown[1].box, "18");  // Redo gives the whole text 18 again
        delete v->Parent();
    }
}

// A value taken from a PDF (its plain text put up as tagless "HTML" too) keeps its
// paragraphs; a value from a web page keeps its formatting.
TEST_F(Engine, PdfValuesKeepTheirParagraphsAndHtmlValuesTheirFormatting)
{
    const QString pdf = QStringLiteral("Первый абзац аннотации.\nВторой абзац.");
    putOnClipboard(pdf, pdf);
    FormInstrument->SourceKind = 2;
    TTreeNode* v = FormInstrument->PutValue(nullptr, QStringLiteral("Аннотация [RUS]"), 70, QString());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(storedText(v), pdf);
    delete v->Parent();

    putOnClipboard("<p>Первый <b>абзац</b>.</p><p>Второй абзац.</p>", "Первый абзац.\nВторой абзац.");
    FormInstrument->SourceKind = 0;
    v = FormInstrument->PutValue(nullptr, QStringLiteral("Аннотация [RUS]"), 70, QString());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(storedText(v), "Первый абзац.\nВторой абзац.");
    EXPECT_TRUE(formatAt(v, 7).font().bold());
    EXPECT_FALSE(formatAt(v, 1).font().bold());
}
