/*
 * Tests how a clipboard reference is marked under the "Ссылки" field, in two ways. The block way
 * (sbLinkMouseUp) stores the reference whole as one value node. The parsed way (sbLinkAvtoMouseUp)
 * opens FormLink, where the user saves either its parts or the whole block. Helpers put an HTML
 * selection on the clipboard, find the field and read back child captions, codes and RTF content.
 * The fixture resets the instrument's TextOnly and SourceKind flags and adds an article page
 * before each test, and hides FormLink after it, so no test inherits another's state.
 */
#include "marking/DialogDriver.h"
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitLink.h"
#include "marking/core/FieldCatalogue.h"
#include "platform/core/RtfReader.h"
#include "shell/TreeNodes.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace bw;
using bw::test::AppFixture;
using bw::test::AsUser;
using bw::test::ModalScript;

namespace {

// Key passed to FindNode to locate the field that holds every reference.
const QString kLinks = QStringLiteral("Ссылки");

// A selection as a web page puts it on the clipboard: HTML and its plain text.
void putHtml(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    // QClipboard takes ownership of the QMimeData, so it is allocated and never deleted here; the
    // plain text comes from a QTextDocument so it matches what a browser would copy with the HTML.
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(doc.toPlainText());
    QApplication::clipboard()->setMimeData(data);
}

TTreeNode* linksField()
{
    // Returns null until the first reference creates the field; tests assert on it before use.
    return FormInstrument->FindNode(nullptr, kLinks, false);
}

QStringList childTexts(const TTreeNode* node)
{
    QStringList texts;
    // A null node yields an empty list rather than a crash.
    for (int i = 0; node && i < node->Count(); ++i)
        texts << node->Item(i)->Text();
    return texts;
}

QList<int> childCodes(const TTreeNode* node)
{
    QList<int> codes;
    // PlaceIndex is the code each child carries for the part it holds.
    for (int i = 0; node && i < node->Count(); ++i)
        codes << node->Item(i)->Data()->PlaceIndex;
    return codes;
}

// The stored value as a document.
void readContent(const TTreeNode* node, QTextDocument* doc)
{
    // gtest's ASSERT_* only compiles in void functions, hence the out-parameter instead of a
    // return value.
    ASSERT_TRUE(rtf::readRtf(node->Data()->Content, doc));
}

QString contentText(const TTreeNode* node)
{
    // toRawText is used because toPlainText would turn no-break spaces into plain ones; paragraph
    // separators become '\n' so expectations can be written as ordinary strings.
    QTextDocument doc;
    readContent(node, &doc);
    // Character for character: no-break spaces stay.
    return doc.toRawText().replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
}

// True when every character of the stored value is italic.
bool allItalic(const TTreeNode* node)
{
    QTextDocument doc;
    readContent(node, &doc);
    // Without this flag an empty document would count as italic; it returns false instead.
    bool any = false;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().fontItalic())
                return false;
            any = true;
        }
    return any;
}

bool boldAt(const bw::TRichEdit* edit, int position)
{
    QTextCursor c(edit->document());
    // Moving one past position makes charFormat report the character at position itself.
    c.setPosition(position + 1);  // the format of the character before the cursor
    return c.charFormat().fontWeight() >= QFont::Bold;
}

// Two paragraphs with em dashes and a no-break space, so both ways must join lines and the parsed
// way must also normalise punctuation.
const char* const kArticle =
    "<p>Иванов И.И., Петров П.П. <i>Название статьи</i> //</p>"
    "<p>Вестник науки. \u2014 2001. \u2014 Т.&nbsp;5, № 3. \u2014 С. 12-15.</p>";
// The normalised form the parsed way is expected to produce from kArticle: the paragraphs joined
// by a blank, em dashes as '-', and the no-break space as a plain one.
const char* const kArticleLine =
    "Иванов И.И., Петров П.П. Название статьи // Вестник науки. - 2001. - Т. 5, № 3. - С. 12-15.";

class Link : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Both flags are switched by individual tests and must be reset so each test starts from
        // formatted, unstyled input.
        FormInstrument->TextOnly = 0;
        FormInstrument->SourceKind = -1;
        AddArticlePage();
    }
    void TearDown() override
    {
        // FormLink is a shared form that may still be visible after a failing test.
        FormLink->hide();
        AppFixture::TearDown();
    }

    QObject* button(const char* name) { return FormInstrument->Button(QString::fromLatin1(name)); }

    // Opens the dialog through its marking button; user acts in the shown dialog.
    int openDialog(std::function<void()> user, const char* noYearMessage = nullptr)
    {
        // The script must be armed before the button is pressed, because the dialog runs modally
        // inside the press.
        ModalScript script;
        if (noYearMessage)
            script.message(QString::fromUtf8(noYearMessage));
        script.form(QStringLiteral("FormLink"), AsUser(FormLink, std::move(user)));
        FormInstrument->sbLinkAvtoMouseUp(button("sbLinkAvto"));
        return FormLink->ModalResult();
    }
};

TEST(LinkCaption, CutsAt21CharactersAndKeepsOneLine)
{
    // Each case pairs an input with the caption expected from NodeCaption.
    struct Case
    {
        const char* text;
        const char* caption;
    };
    // The cut is at 21 characters, not UTF-16 units: "12345678901234567890😀" is 22 units but 21
    // characters and stays whole. The 22-character emoji case gets "..." after the emoji instead
    // of splitting its surrogate pair. Each of CR and LF becomes a space, and empty text gets a
    // placeholder caption.
    const Case cases[] = {
        {"", "нет данных"},
        {"123456789012345678901", "123456789012345678901"},
        {"1234567890123456789012", "123456789012345678901..."},
        {"ab\r\ncd", "ab  cd"},
        {"12345678901234567890\r\nx", "12345678901234567890 ..."},
        {"12345678901234567890😀x", "12345678901234567890😀..."},  // no half of a character
        {"12345678901234567890😀", "12345678901234567890😀"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormLink::NodeCaption(QString::fromUtf8(c.text)).toStdString(), c.caption) << c.text;
}

TEST_F(Link, BlockWayStoresTheReferenceAsOneLineUnderLinks)
{
    putHtml(QString::fromUtf8(kArticle));
    FormMain->Modified = 0;
    // An empty script makes any unexpected modal window fail the test.
    ModalScript script;  // nothing is asked
    FormInstrument->sbLinkMouseUp(button("sbLink"));

    TTreeNode* field = linksField();
    ASSERT_TRUE(field);
    // The block way files its references under the same field as sbLinkAvto.
    EXPECT_EQ(field->Data()->PlaceIndex, catalogue::TopOf("sbLinkAvto"));
    EXPECT_EQ(field->Data()->FlagInfo, 0);
    ASSERT_EQ(field->Count(), 1);
    TTreeNode* reference = field->Item(0);
    // The first 21 characters "Иванов И.И., Петров П" followed by "...".
    EXPECT_EQ(reference->Text().toStdString(), "Иванов И.И., Петров П...");
    EXPECT_EQ(reference->Data()->PlaceIndex, 1);
    EXPECT_EQ(reference->Data()->FlagInfo, 1);
    EXPECT_EQ(reference->ImageIndex(), imgValue);
    EXPECT_EQ(reference->Count(), 0);
    // The two lines joined by a blank; the block way does not parse or normalise, but a
    // no-break space is a blank like any other.
    EXPECT_EQ(contentText(reference).toStdString(),
              "Иванов И.И., Петров П.П. Название статьи // Вестник науки. \u2014 2001. \u2014 Т. 5, № 3. "
              "\u2014 С. 12-15.");
    // The new reference becomes the selection and the project is flagged as modified.
    EXPECT_EQ(FormTree->CurrentTree()->Selected(), reference);
    EXPECT_EQ(FormMain->Modified, 1);
    EXPECT_EQ(FormLink->EditNode, nullptr);
    EXPECT_FALSE(FormLink->isVisible());
}

TEST_F(Link, ReferencesFollowEachOtherUnderOneField)
{
    putHtml(QStringLiteral("Короткая ссылка, 2001"));
    FormInstrument->sbLinkMouseUp(button("sbLink"));
    // An empty paragraph still yields a node, captioned with the placeholder.
    putHtml(QStringLiteral("<p></p>"));
    FormInstrument->sbLinkMouseUp(button("sbLink"));
    putHtml(QString::fromUtf8(kArticle));
    FormInstrument->sbLinkMouseUp(button("sbLink"));

    // All three presses share one root field rather than creating three.
    ASSERT_EQ(FormTree->CurrentTree()->RootCount(), 1);
    // A short reference shows whole; an empty one still makes its node.
    EXPECT_EQ(childTexts(linksField()),
              QStringList({"Короткая ссылка, 2001", "нет данных", "Иванов И.И., Петров П..."}));
}

TEST_F(Link, BlockWayTakesPlainTextWhenAskedAndDropsStyleNamesOfWebPages)
{
    // With TextOnly set, the clipboard's plain text is stored, so the italic is lost.
    FormInstrument->TextOnly = 1;
    putHtml(QStringLiteral("<i>Курсив</i> И.И. Книга. 2001."));
    FormInstrument->sbLinkMouseUp(button("sbLink"));
    FormInstrument->TextOnly = 0;
    putHtml(QStringLiteral("<i>Курсив</i> И.И. Книга. 2001."));
    FormInstrument->sbLinkMouseUp(button("sbLink"));
    // SourceKind 0 makes the leading style name stuck to the text get dropped.
    FormInstrument->SourceKind = 0;
    putHtml(QStringLiteral("ОбычныйСидоров С.С. Книга. 2001."));
    FormInstrument->sbLinkMouseUp(button("sbLink"));

    TTreeNode* field = linksField();
    ASSERT_EQ(field->Count(), 3);
    QTextDocument plain;
    readContent(field->Item(0), &plain);
    EXPECT_FALSE(plain.begin().begin().fragment().charFormat().fontItalic());
    QTextDocument formatted;
    readContent(field->Item(1), &formatted);
    EXPECT_TRUE(formatted.begin().begin().fragment().charFormat().fontItalic());
    EXPECT_EQ(contentText(field->Item(2)).toStdString(), "Сидоров С.С. Книга. 2001.");
}

TEST_F(Link, DialogShowsTheReferenceNormalisedOnOneLineAndItsParts)
{
    // The "Цит. по:" prefix is stripped (leaving a leading blank), and em dashes become '-'.
    putHtml(QStringLiteral("Цит. по: Орлов О.О. <b>Книга</b> \u2014 М.: Наука, 2001. \u2014 256 с."));
    openDialog([] {
        EXPECT_EQ(FormLink->windowTitle().toStdString(), "Результат автоматического разбора ссылки");
        const QString line = FormLink->RE_Link->Text();
        EXPECT_EQ(line.toStdString(), " Орлов О.О. Книга - М.: Наука, 2001. - 256 с.");
        // The replacements leave the formatting of the other characters as it was.
        EXPECT_TRUE(boldAt(FormLink->RE_Link, static_cast<int>(line.indexOf(QStringLiteral("Книга")))));
        EXPECT_FALSE(boldAt(FormLink->RE_Link, static_cast<int>(line.indexOf(QLatin1Char('-')))));
        // The line wraps while the dialog is shown; the check after closing expects NoWrap again.
        EXPECT_EQ(FormLink->RE_Link->lineWrapMode(), QTextEdit::WidgetWidth);
        EXPECT_EQ(FormLink->RE_Authors->Lines(), QStringList{"Орлов О.О."});
        EXPECT_EQ(FormLink->M_Title->toPlainText().toStdString(), "Книга");
        EXPECT_EQ(FormLink->E_Publ->text().toStdString(), "М.: Наука");
        EXPECT_EQ(FormLink->E_Year->text().toStdString(), "2001");
        EXPECT_EQ(FormLink->E_Pages->text().toStdString(), "256");
        EXPECT_TRUE(FormLink->E_Source->text().isEmpty());
        EXPECT_TRUE(FormLink->M_Work->toPlainText().isEmpty());
        FormLink->bbCancel->click();
    });
    // Cancelling stores nothing.
    EXPECT_EQ(FormLink->ModalResult(), mrCancel);
    EXPECT_EQ(FormTree->CurrentTree()->RootCount(), 0);
    EXPECT_EQ(FormLink->RE_Link->lineWrapMode(), QTextEdit::NoWrap);
}

TEST_F(Link, ParsedWayStoresOnePartNodePerPartWithItsCode)
{
    putHtml(QString::fromUtf8(kArticle));
    openDialog([] { FormLink->bbSaveLinkParser->click(); });
    EXPECT_EQ(FormLink->ModalResult(), mrOk);

    TTreeNode* field = linksField();
    ASSERT_TRUE(field);
    ASSERT_EQ(field->Count(), 1);
    TTreeNode* reference = field->Item(0);
    EXPECT_EQ(contentText(reference).toStdString(), kArticleLine);
    EXPECT_EQ(childTexts(reference), QStringList({"Иванов И.И.", "Петров П.П.", "Название статьи", "Вестник науки.",
                                                  "2001", "5", "3", "12-15"}));
    // The codes pair with the texts above: both authors 1, title 2, source 3, year 5, volume 6,
    // issue 7, pages 8.
    EXPECT_EQ(childCodes(reference), QList<int>({1, 1, 2, 3, 5, 6, 7, 8}));
    for (int i = 0; i < reference->Count(); ++i) {
        EXPECT_EQ(reference->Item(i)->Data()->FlagInfo, 1);
        EXPECT_EQ(reference->Item(i)->ImageIndex(), imgValue);
    }
    // A part found in the reference keeps its formatting.
    EXPECT_TRUE(allItalic(reference->Item(2)));
    EXPECT_FALSE(allItalic(reference->Item(3)));
    // After a parsed save, M_Work holds the normalised line.
    EXPECT_EQ(FormLink->M_Work->toPlainText().toStdString(), kArticleLine);
    EXPECT_EQ(FormLink->EditNode, nullptr);
}

TEST_F(Link, PartsTheUserRetypedAreStoredAsPlainText)
{
    putHtml(QString::fromUtf8(kArticle));
    openDialog([] {
        FormLink->M_Title->setPlainText(QStringLiteral("  Исправленное название статьи  "));
        // Blank and whitespace-only author lines are dropped; the title is trimmed.
        FormLink->RE_Authors->setPlainText(QStringLiteral("Иванов И.И.\n\n   \nСидоров С."));
        FormLink->E_Source->clear();
        FormLink->E_URL->setText(QStringLiteral("http://vestnik.ru"));
        FormLink->bbSaveLinkParser->click();
    });
    TTreeNode* reference = linksField()->Item(0);
    EXPECT_EQ(childTexts(reference), QStringList({"Иванов И.И.", "Сидоров С.", "Исправленное название...", "2001",
                                                  "5", "3", "12-15", "http://vestnik.ru"}));
    // The cleared source produces no node with code 3, and the URL comes last with code 9.
    EXPECT_EQ(childCodes(reference), QList<int>({1, 1, 2, 5, 6, 7, 8, 9}));
    EXPECT_EQ(contentText(reference->Item(2)).toStdString(), "Исправленное название статьи");
    // A retyped part is plain text, even where the original was italic.
    EXPECT_FALSE(allItalic(reference->Item(2)));
}

TEST_F(Link, WithoutAYearTheWholeReferenceIsLeftUnparsed)
{
    putHtml(QStringLiteral("Иванов И.И. Книга. М.: Наука, 2001, 100 с. http://book.ru/1"));
    openDialog(
        [] {
            EXPECT_EQ(FormLink->M_Work->toPlainText().toStdString(),
                      "Иванов И.И. Книга. М.: Наука, 2001, 100 с. http://book.ru/1");
            EXPECT_EQ(FormLink->E_URL->text().toStdString(), "http://book.ru");
            EXPECT_TRUE(FormLink->RE_Authors->Lines().isEmpty());
            EXPECT_TRUE(FormLink->M_Title->toPlainText().isEmpty());
            EXPECT_TRUE(FormLink->E_Year->text().isEmpty());
            FormLink->bbSaveLinkBlok->click();
        },
        "Не найден год!");
    ASSERT_TRUE(linksField());
    // "Иванов И.И. Книга. М." is 21 characters, so "..." follows its final dot.
    EXPECT_EQ(childTexts(linksField()), QStringList{"Иванов И.И. Книга. М...."});
    // Saving as a block stores no part nodes.
    EXPECT_EQ(linksField()->Item(0)->Count(), 0);
}

TEST_F(Link, ParsingAgainTakesTheEditedReference)
{
    putHtml(QStringLiteral("Без года"));
    openDialog(
        [] {
            // The line break in the edited text becomes a blank when parsed again.
            FormLink->RE_Link->setPlainText(QStringLiteral("Сидоров С.С.\nКнига. - 1999. - 12 с."));
            FormLink->bbNewParserLink->click();
            EXPECT_EQ(FormLink->RE_Link->Text().toStdString(), "Сидоров С.С. Книга. - 1999. - 12 с.");
            EXPECT_EQ(FormLink->RE_Authors->Lines(), QStringList{"Сидоров С.С."});
            EXPECT_EQ(FormLink->E_Year->text().toStdString(), "1999");
            EXPECT_EQ(FormLink->E_Pages->text().toStdString(), "12");
            // Once a year is found, M_Work is emptied.
            EXPECT_TRUE(FormLink->M_Work->toPlainText().isEmpty());
            FormLink->bbCancel->click();
        },
        "Не найден год!");
}

TEST_F(Link, EscapeCancelsAndEmptyClipboardOpensNothing)
{
    putHtml(QString::fromUtf8(kArticle));
    openDialog([] { QTest::keyClick(FormLink, Qt::Key_Escape); });
    EXPECT_EQ(FormLink->ModalResult(), mrCancel);
    EXPECT_EQ(FormTree->CurrentTree()->RootCount(), 0);

    QApplication::clipboard()->clear();
    // With nothing on the clipboard the dialog must not open; any modal window would fail this
    // empty script.
    ModalScript script;  // no dialog
    FormInstrument->sbLinkAvtoMouseUp(button("sbLinkAvto"));
    EXPECT_EQ(FormTree->CurrentTree()->RootCount(), 0);
}

}  // namespace

TEST_F(Link, BlockWayMakesFormattedAndTabularReferencesOneLine)
{
    // Colour spans must vanish and table cells be joined by blanks, so each case stores one line.
    struct Case { const char* name; const char* html; const char* text; } cases[] = {
        {"coloured authors and source",
         "<p><span style='color:#0000ff'>Иванов И.И.</span> Книга // <span style='color:#0000ff'>Журнал</span>. 2001.</p>",
         "Иванов И.И. Книга // Журнал. 2001."},
        {"a table row per line, all joined by blanks",
         "<table><tr><td>1.</td><td>Иванов И.И. Книга.</td></tr><tr><td>2.</td><td>Петров П.П. Статья.</td></tr></table>",
         "1. Иванов И.И. Книга. 2. Петров П.П. Статья."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putHtml(QString::fromUtf8(c.html));
        FormInstrument->sbLinkMouseUp(button("sbLink"));
        TTreeNode* field = linksField();
        ASSERT_TRUE(field);
        ASSERT_EQ(field->Count(), 1);
        EXPECT_EQ(contentText(field->Item(0)), QString::fromUtf8(c.text));
        // Deleting the field lets the next case's Count check see only its own reference.
        delete field;
    }
}
