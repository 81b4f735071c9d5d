/*
 * Tests the reference-list dialog, which splits clipboard text into one reference per line of
 * RE_LinkList and, on save, stores each non-empty line as an RTF value under a root tree node
 * captioned "Ссылки". Every test starts from the LinkList fixture, so the varied inputs are the
 * clipboard's formats and FormInstrument's TextOnly and SourceKind flags. Helpers read results
 * back from three places: the edit's lines, the stored RTF contents and the node captions. The
 * later tests go through the instrument button, with a ModalScript giving the user's actions in
 * the shown dialog.
 */
#include "marking/DialogDriver.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitLinkList.h"
#include "platform/core/RtfReader.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

using namespace bw::test;
using bw::ModalRequest;

namespace {

// Fixture shared by every test here; the dialog and instrument are global forms, so SetUp must
// reset whatever an earlier test left in them.
class LinkList : public AppFixture
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, so the article page is added to a freshly prepared
        // application.
        AppFixture::SetUp();
        AddArticlePage();
        // TextOnly 0 takes formatted clipboard content and SourceKind -1 is an unnamed source; the
        // cases below switch these to 1 and 0 or 2.
        FormInstrument->TextOnly = 0;
        FormInstrument->SourceKind = -1;
        // Clearing the edit keeps lines from a previous test out of the split and the count.
        FormLinkList->RE_LinkList->Clear();
    }

    static QStringList editLines() { return FormLinkList->RE_LinkList->Lines(); }

    // Finds the root whose caption is "Ссылки"; nullptr means nothing has been stored yet, which
    // several tests check directly.
    static TTreeNode* links()
    {
        TTreeView* tree = FormTree->CurrentTree();
        for (int i = 0; i < tree->RootCount(); ++i)
            if (tree->Root(i)->Text() == QStringLiteral("Ссылки"))
                return tree->Root(i);
        return nullptr;
    }

    // The plain texts of the stored references, in order.
    static QStringList storedTexts()
    {
        QStringList texts;
        if (TTreeNode* field = links()) {
            for (int i = 0; i < field->Count(); ++i) {
                QTextDocument doc;
                // Each value's Content is RTF; a failed read is reported but its empty text is
                // still appended, so the list length keeps matching the number of values.
                EXPECT_TRUE(bw::rtf::readRtf(field->Item(i)->Data()->Content, &doc));
                texts << doc.toPlainText();
            }
        }
        return texts;
    }

    // Captions of the stored values, which can differ from their texts (see the shortening checked
    // at the first save test).
    static QStringList storedLabels()
    {
        QStringList labels;
        if (TTreeNode* field = links())
            for (int i = 0; i < field->Count(); ++i)
                labels << field->Item(i)->Text();
        return labels;
    }
};

void putOnClipboard(const QString& text)
{
    // Sets only a plain-text format, with no HTML or RTF for the dialog to prefer.
    QApplication::clipboard()->setText(text);
}

// Puts rich text on the clipboard as a rich edit copies it (RTF, HTML and plain text).
void putRichOnClipboard(const QString& html)
{
    // A real rich edit makes the copy, so the clipboard carries the same formats the application's
    // own edits produce.
    bw::TRichEdit source;
    source.setHtml(html);
    source.selectAll();
    source.CopyToClipboard();
}

// Puts HTML on the clipboard as a web page's copy does (HTML and plain text, no RTF).
void putHtmlOnClipboard(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    // The clipboard takes ownership of the mime data passed to setMimeData.
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(doc.toPlainText());
    QApplication::clipboard()->setMimeData(data);
}

void typeKey(Qt::Key key)
{
    // Keys go to the dialog form itself, as Escape does in the cancel test.
    QTest::keyClick(FormLinkList, key);
}

}  // namespace

// TextOnly 1 splits plain text: numbers such as "1. " and "[3] " are removed and an unnumbered
// line joins the one before with a space, giving three references from four lines in the first
// case.
TEST_F(LinkList, SplitsTheClipboardIntoReferences)
{
    struct Case {
        const char* name;
        int textOnly;
        int sourceKind;
        QString clipboard;
        QStringList lines;
    } cases[] = {
        {"numbered and continued lines", 1, -1,
         QStringLiteral("1. Иванов И.И. Физика.\nМ.: Наука, 2001.\n2. Smith J. Paper.\n[3] Petrov P. Title"),
         {"Иванов И.И. Физика. М.: Наука, 2001.", "Smith J. Paper.", "Petrov P. Title"}},
        {"a web page's style name goes", 1, 0,
         QStringLiteral("Обычный1. Иванов И.И. Книга\n2. Петров П.П. Статья"),
         {"Иванов И.И. Книга", "Петров П.П. Статья"}},
        {"other sources keep it", 1, -1,
         QStringLiteral("Обычный1. Иванов И.И. Книга\n2. Петров П.П. Статья"),
         {"Обычный1. Иванов И.И. Книга", "Петров П.П. Статья"}},
        {"formatted paste", 0, -1, QStringLiteral("Иванов И.И.\nКнига"), {"Иванов И.И. Книга"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putOnClipboard(c.clipboard);
        FormInstrument->TextOnly = c.textOnly;
        FormInstrument->SourceKind = c.sourceKind;
        FormLinkList->ParseLinkList();
        EXPECT_EQ(editLines(), c.lines);
        // Label1 shows the reference count, e.g. "3" for the first case.
        EXPECT_EQ(FormLinkList->Label1->text(), QString::number(c.lines.size()));
    }
}

TEST_F(LinkList, TheListLosesItsNumberingAndColoursButKeepsItsFontStyles)
{
    putHtmlOnClipboard(QStringLiteral("<ol><li><span style='color:#0000ff'>Иванов И.И.</span> <i>Физика</i></li>"
                                      "<li>Петров П.П. Статья</li></ol>"));
    FormInstrument->TextOnly = 0;
    FormLinkList->ParseLinkList();
    ASSERT_EQ(editLines(), QStringList({"Иванов И.И. Физика", "Петров П.П. Статья"}));
    QTextDocument* doc = FormLinkList->RE_LinkList->document();
    // No block may remain in a QTextList, so the HTML list's own numbering cannot reappear.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.textList(), nullptr);
    QTextCursor at(doc);
    // A cursor's char format is that of the character before it, so position 2 reads the blue "в"
    // of "Иванов", which must have lost its colour.
    at.setPosition(2);
    EXPECT_FALSE(at.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    // The position just after "Ф" reads that italic letter.
    at.setPosition(QStringLiteral("Иванов И.И. Ф").size());
    EXPECT_TRUE(at.charFormat().fontItalic());

    // The same clipboard taken as plain text.
    FormInstrument->TextOnly = 1;
    FormLinkList->ParseLinkList();
    at = QTextCursor(doc);
    at.setPosition(QStringLiteral("Иванов И.И. Ф").size());
    EXPECT_FALSE(at.charFormat().fontItalic());
}

TEST_F(LinkList, JoinsAreMarkedRedOnYellow)
{
    putOnClipboard(QStringLiteral("Иванов И.И. Курс\nфизики"));
    FormLinkList->ParseLinkList();
    ASSERT_EQ(editLines(), QStringList{"Иванов И.И. Курс физики"});
    QTextCursor at(FormLinkList->RE_LinkList->document());
    // join is 16, the length of "Иванов И.И. Курс"; positions 15 to 22 are checked and only 16 to
    // 20, the inserted space and "физи", must be red on yellow.
    const int join = int(QStringLiteral("Иванов И.И. Курс").size());
    for (int pos = join - 1; pos <= join + 6; ++pos) {
        // Adding one reads the character at pos, since the format comes from the character before
        // the cursor.
        at.setPosition(pos + 1);  // the character at pos
        const bool marked = pos >= join && pos < join + 5;
        EXPECT_EQ(at.charFormat().foreground().color() == QColor(255, 0, 0), marked) << pos;
        EXPECT_EQ(at.charFormat().background().color() == QColor(255, 255, 0), marked) << pos;
    }
}

// After a split the count follows later edits: one inserted line makes 3, clearing makes 0.
TEST_F(LinkList, LineCountFollowsTheEditsOnceSplit)
{
    putOnClipboard(QStringLiteral("Иванов И.И. Книга\nПетров П.П. Статья"));
    FormLinkList->ParseLinkList();
    EXPECT_EQ(FormLinkList->Label1->text(), "2");
    FormLinkList->RE_LinkList->textCursor().insertText(QStringLiteral("\nСидоров С.С. Обзор"));
    EXPECT_EQ(FormLinkList->Label1->text(), "3");
    FormLinkList->RE_LinkList->Clear();
    EXPECT_EQ(FormLinkList->Label1->text(), "0");
}

// BitBtn2 inserts " Ibid. " at the caret and BitBtn1 " Там же. ", each also put on the clipboard.
TEST_F(LinkList, ThereAndIbidButtonsInsertAtTheCaret)
{
    bw::TRichEdit* edit = FormLinkList->RE_LinkList;
    edit->setPlainText(QStringLiteral("Иванов И.И. Книга"));
    edit->moveCursor(QTextCursor::End);
    FormLinkList->BitBtn2->click();
    EXPECT_EQ(edit->Text(), QStringLiteral("Иванов И.И. Книга Ibid. "));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(" Ibid. "));
    // Selecting "Книга" (five characters from 12) makes the insertion replace it, leaving double
    // spaces around " Там же. ".
    edit->SetSelection(12, 5);  // "Книга"
    FormLinkList->BitBtn1->click();
    EXPECT_EQ(edit->Text(), QStringLiteral("Иванов И.И.  Там же.  Ibid. "));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(" Там же. "));
    EXPECT_EQ(FormLinkList->BitBtn1->text(), QStringLiteral("\"Там же\""));
    EXPECT_EQ(FormLinkList->BitBtn2->text(), QStringLiteral("\"Ibid\""));
}

// Blank and whitespace-only lines are skipped, so three of the four lines make no value and two
// are stored.
TEST_F(LinkList, SavingStoresEveryNonEmptyLineAsAValueOfTheReferences)
{
    const QString longReference = QStringLiteral("Петров П.П. Очень длинное название статьи // Журнал. 2001.");
    FormLinkList->RE_LinkList->setPlainText(QStringLiteral("Иванов И.И. Книга\n\n \t\n") + longReference + "\n");
    FormMain->Modified = 0;
    FormLinkList->bbSaveLinkParserClick();
    ASSERT_NE(links(), nullptr);
    EXPECT_EQ(links()->Data()->PlaceIndex, 438);  // where the reference button stands
    EXPECT_EQ(storedTexts(), QStringList({"Иванов И.И. Книга", longReference}));
    // A caption longer than 35 characters is cut to its first 35 plus an ellipsis; the short one
    // is kept whole.
    EXPECT_EQ(storedLabels(), QStringList({"Иванов И.И. Книга", longReference.left(35) + QChar(0x2026)}));
    // Modified is cleared first so the save must be what sets it.
    EXPECT_EQ(FormMain->Modified, 1);
    EXPECT_EQ(FormLinkList->ModalResult(), bw::mrOk);

    // A second list goes under the same field, after the first.
    FormLinkList->RE_LinkList->setPlainText(QStringLiteral("Сидоров С.С. Обзор"));
    FormLinkList->bbSaveLinkParserClick();
    // A second save appends to the existing field rather than adding another root.
    EXPECT_EQ(FormTree->CurrentTree()->RootCount(), 1);
    EXPECT_EQ(storedTexts(), QStringList({"Иванов И.И. Книга", longReference, "Сидоров С.С. Обзор"}));
}

TEST_F(LinkList, StoredReferencesKeepTheirFontStyles)
{
    // Copied from a rich edit, so the clipboard carries RTF with the italic word.
    putRichOnClipboard(QStringLiteral("Иванов И.И. <i>Физика</i>"));
    FormLinkList->ParseLinkList();
    FormLinkList->bbSaveLinkParserClick();
    ASSERT_EQ(storedTexts(), QStringList{"Иванов И.И. Физика"});
    QTextDocument doc;
    bw::rtf::readRtf(links()->Item(0)->Data()->Content, &doc);
    QTextCursor at(&doc);
    at.setPosition(QStringLiteral("Иванов И.И. Ф").size());
    EXPECT_TRUE(at.charFormat().fontItalic());
    // Position 2 reads "в", which must stay upright.
    at.setPosition(QStringLiteral("Ив").size());
    EXPECT_FALSE(at.charFormat().fontItalic());
}

TEST_F(LinkList, AnEmptyListStoresNothing)
{
    FormLinkList->RE_LinkList->setPlainText(QStringLiteral(" \n\t\n"));
    FormLinkList->bbSaveLinkParserClick();
    // Only whitespace means no field node is created at all, yet the dialog still closes with
    // mrOk.
    EXPECT_EQ(FormTree->CurrentTree()->RootCount(), 0);
    EXPECT_EQ(FormLinkList->ModalResult(), bw::mrOk);
}

// The instrument button runs the whole flow: it splits the clipboard, shows the dialog modally,
// and the script then reads it and saves.
TEST_F(LinkList, MarkingButtonSplitsShowsAndStores)
{
    putOnClipboard(QStringLiteral("1. Иванов И.И. Книга\n2. Петров П.П.\nСтатья"));
    FormInstrument->TextOnly = 1;
    QStringList shown;
    qreal size = 0;
    {
        ModalScript script;
        script.form("FormLinkList", AsUser(FormLinkList, [&] {
            shown = editLines();
            QTextCursor at(FormLinkList->RE_LinkList->document());
            // Position 1 reads the first character's size, which showing must raise to at least 12
            // points.
            at.setPosition(1);
            size = at.charFormat().fontPointSize();
            FormLinkList->bbSaveLinkParser->click();
        }));
        // The block ends the script's lifetime before the results are checked.
        FormInstrument->sbLinkListMouseUp(FormInstrument->Button("sbLinkList"));
    }
    EXPECT_EQ(shown, QStringList({"Иванов И.И. Книга", "Петров П.П. Статья"}));
    EXPECT_GE(size, 12);
    EXPECT_EQ(storedTexts(), QStringList({"Иванов И.И. Книга", "Петров П.П. Статья"}));
}

TEST_F(LinkList, CancelAndEscStoreNothing)
{
    // Both ways of closing must give mrCancel and leave the tree without a field.
    const std::function<void()> closers[] = {
        [] { FormLinkList->bbCancel->click(); },
        [] { typeKey(Qt::Key_Escape); },
    };
    for (const auto& close : closers) {
        putOnClipboard(QStringLiteral("Иванов И.И. Книга"));
        ModalScript script;
        script.form("FormLinkList", AsUser(FormLinkList, close));
        FormInstrument->sbLinkListMouseUp(FormInstrument->Button("sbLinkList"));
        EXPECT_EQ(FormLinkList->ModalResult(), bw::mrCancel);
        EXPECT_EQ(FormTree->CurrentTree()->RootCount(), 0);
    }
}

TEST_F(LinkList, NoTextOnTheClipboardShowsNothing)
{
    QApplication::clipboard()->clear();
    // A script with no form registered; clearing the clipboard means the dialog should not be
    // shown.
    ModalScript script;  // no dialog expected
    FormInstrument->sbLinkListMouseUp(FormInstrument->Button("sbLinkList"));
    EXPECT_EQ(FormTree->CurrentTree()->RootCount(), 0);
}

TEST_F(LinkList, ShowingEnlargesSmallTextOnly)
{
    // Sizes below 12 points are raised to 12 and larger ones are left, so 8 shows as 12 and 16
    // stays 16.
    struct Case { int points; int shown; } cases[] = {{8, 12}, {12, 12}, {16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        bw::TRichEdit* edit = FormLinkList->RE_LinkList;
        edit->setPlainText(QStringLiteral("Иванов И.И. Книга\nПетров П.П. Статья"));
        edit->selectAll();
        edit->SetSelSize(c.points);
        FormLinkList->FormShow();
        QTextCursor at(edit->document());
        // The end position reads the last character's format.
        at.movePosition(QTextCursor::End);
        EXPECT_EQ(at.charFormat().fontPointSize(), c.shown);
        // Showing must also drop the select-all used to set the size.
        EXPECT_FALSE(edit->textCursor().hasSelection());
    }
}

// Word and RTF documents are shown as converted pages, whose lists come with sizes relative
// to the text (<font size=1>) or in pixels: shown, and stored, they read at 12 points.
TEST_F(LinkList, ListsOfConvertedDocumentsShowAndStoreAtTwelvePoints)
{
    const struct
    {
        const char* name;
        QString html;
    } cases[] = {
        {"relative size", "<p><font size=1>Иванов И.И. Книга</font></p><p><font size=1>Петров П.П. Статья</font></p>"},
        {"relative size over points",
         "<p><font size=2><span style='font-size:8pt'>Иванов И.И. Книга</span></font></p>"
         "<p><font size=2>Петров П.П. Статья</font></p>"},
        {"pixels", "<p><span style='font-size:10px'>Иванов И.И. Книга</span></p><p>Петров П.П. Статья</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty project, so its save creates a fresh field.
        ResetProject();
        AddArticlePage();
        putHtmlOnClipboard(c.html);
        FormLinkList->ParseLinkList();
        FormLinkList->FormShow();
        QTextDocument* doc = FormLinkList->RE_LinkList->document();
        QTextCursor at(doc);
        // characterCount includes the final paragraph separator, so positions 1 to count-1 read
        // every character; resolving against the default font gives the size actually shown.
        for (int i = 1; i < doc->characterCount(); ++i) {
            at.setPosition(i);
            const QFont shown = at.charFormat().font().resolve(doc->defaultFont());
            ASSERT_EQ(qRound(QFontInfo(shown).pointSizeF()), 12) << i;
        }
        FormLinkList->bbSaveLinkParserClick();
        ASSERT_EQ(storedTexts(), QStringList({"Иванов И.И. Книга", "Петров П.П. Статья"}));
        for (int v = 0; v < links()->Count(); ++v) {
            QTextDocument stored;
            ASSERT_TRUE(bw::rtf::readRtf(links()->Item(v)->Data()->Content, &stored));
            QTextCursor in(&stored);
            in.setPosition(1);
            // Position 1 reads the first character of each stored value.
            EXPECT_EQ(qRound(QFontInfo(in.charFormat().font().resolve(stored.defaultFont())).pointSizeF()), 12);
        }
    }
}

// SourceKind 0 marks a web page: colours must not break a reference, table-cell numbers are
// dropped, a <br> continuation joins its reference and a non-breaking space becomes a plain space.
TEST_F(LinkList, FormattedListsFromWebPagesSplitAndStoreWhole)
{
    struct Case {
        const char* name;
        QString html;
        QStringList lines;
    } cases[] = {
        {"coloured names", "<span style='color:#0000ff'>Иванов</span> и <span style='color:#0000ff'>Петров</span>",
         {"Иванов и Петров"}},
        {"coloured reference",
         "<p><span style='color:#0000ff'>Иванов И.И.</span> Книга // <span style='color:#0000ff'>Журнал</span>. 2001.</p>",
         {"Иванов И.И. Книга // Журнал. 2001."}},
        {"numbered table: each reference loses its own number",
         "<table><tr><td>1.</td><td>Иванов И.И. Книга.</td></tr><tr><td>2.</td><td>Петров П.П. Статья.</td></tr></table>",
         {"Иванов И.И. Книга.", "Петров П.П. Статья."}},
        {"Ё starts a reference as any letter does",
         "<p>1. Ёлкин Д.С. Книга.<br>М.: Наука, 2001.</p><p>2. Сёмина&nbsp;Е.Ю. Статья</p>",
         {"Ёлкин Д.С. Книга. М.: Наука, 2001.", "Сёмина Е.Ю. Статья"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putHtmlOnClipboard(c.html);
        FormInstrument->SourceKind = 0;
        FormLinkList->ParseLinkList();
        EXPECT_EQ(editLines(), c.lines);
        FormLinkList->bbSaveLinkParserClick();
        EXPECT_EQ(storedTexts(), c.lines);
        // Deleting the field makes the next case's stored texts come only from its own save.
        delete links();
    }
}

// A PDF viewer puts its selection up as plain text and, the very same text, as "HTML"
// without a tag: the list keeps its lines and splits into its references. Real HTML from a
// web page keeps its formatting.
TEST_F(LinkList, APdfViewersCopyKeepsItsLinesAndRealHtmlItsFormatting)
{
    const QString pdf = QStringLiteral("1. Иванов И.И. Курс физики. –\nМ.: Наука, 2001.\n"
                                       "2. Петров П.П. Статья // Журнал.\n3. Smith J. Paper");
    auto* data = new QMimeData;
    data->setText(pdf);
    // The HTML is the very same plain text, with no tag in it.
    data->setHtml(pdf);
    QApplication::clipboard()->setMimeData(data);
    FormInstrument->SourceKind = 2;
    FormLinkList->ParseLinkList();
    // The line ending in "–" joins the next with a space, as any unnumbered continuation does.
    const QStringList references = {"Иванов И.И. Курс физики. – М.: Наука, 2001.", "Петров П.П. Статья // Журнал.",
                                    "Smith J. Paper"};
    EXPECT_EQ(editLines(), references);
    FormLinkList->bbSaveLinkParserClick();
    EXPECT_EQ(storedTexts(), references);
    delete links();

    // Real HTML with SourceKind 0 keeps its italic, while the non-breaking space still reads as a
    // plain space in the lines.
    putHtmlOnClipboard(QStringLiteral("<p>1. Иванов И.И. <i>Курс</i>&nbsp;физики.</p><p>2. Петров П.П. Статья</p>"));
    FormInstrument->SourceKind = 0;
    FormLinkList->ParseLinkList();
    ASSERT_EQ(editLines(), QStringList({"Иванов И.И. Курс физики.", "Петров П.П. Статья"}));
    QTextCursor at(FormLinkList->RE_LinkList->document());
    at.setPosition(QStringLiteral("Иванов И.И. К").size());
    EXPECT_TRUE(at.charFormat().fontItalic());
}
