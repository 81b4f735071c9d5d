/*
 * Checks the clean-ups applied to a QTextDocument. flattenTables rewrites each table row as one
 * line of cell texts joined by a separator, normalizeBlanks turns fixed-width and no-break spaces
 * into ordinary blanks, and isPlainTextAsHtml tells clipboard "HTML" that merely repeats the plain
 * text apart from real markup. The helpers compare the document's raw characters and read the
 * character format at chosen text, so both content and formatting are checked.
 */
#include "platform/core/DocumentText.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace bw::text;

namespace {

// The document's characters one for one, a paragraph break as "\n".
QString raw(const QTextDocument& doc)
{
    // toRawText keeps U+2029 between paragraphs. Mapping it to '\n' lets the expected texts be
    // written with ordinary line breaks.
    return doc.toRawText().replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
}

QTextCharFormat formatOf(QTextDocument& doc, const QString& text)
{
    QTextCursor c(&doc);
    // A cursor's charFormat is that of the character before it, so one past the match's start
    // gives the format of its first character. For "2" in "жирный H2O", the index is 8, the
    // position is 9, and the result is the format of "2".
    c.setPosition(int(raw(doc).indexOf(text)) + 1);
    return c.charFormat();
}

}  // namespace

TEST(DocumentText, TablesBecomeOneLinePerRow)
{
    // Each case gives the HTML, the separator and the expected raw text. A cell spanning two rows
    // appears only in the first row's line. The nested table's cells join their outer cell's text
    // with blanks, not with the separator.
    struct Case { const char* name; const char* html; char separator; const char* text; } cases[] = {
        {"rows and cells", "<table><tr><td>1.</td><td>Иванов</td></tr><tr><td>2.</td><td>Петров</td></tr></table>",
         '\t', "1.\tИванов\n2.\tПетров"},
        {"text around the table stays, the table's own empty paragraphs go",
         "<p>До</p><table><tr><td>a</td><td>b</td></tr></table><p>После</p>", ' ', "До\na b\nПосле"},
        {"empty cells add no separator", "<table><tr><td></td><td>a</td><td> </td><td>b</td><td></td></tr></table>",
         '\t', "a\tb"},
        {"paragraphs of a cell are joined by a blank", "<table><tr><td><p>a</p><p>b</p></td><td>c</td></tr></table>",
         '\t', "a b\tc"},
        {"a spanning cell counts once",
         "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>", '\t', "a\tb\nc"},
        {"a nested table stays on its row", "<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table></td>"
                                            "<td>d</td></tr></table>", '\t', "a b c\td"},
        {"no table: nothing changes", "<p>a</p><p>b</p>", '\t', "a\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(c.html));
        flattenTables(&doc, QLatin1Char(c.separator));
        EXPECT_EQ(raw(doc), QString::fromUtf8(c.text));
    }
}

TEST(DocumentText, FlatteningKeepsTheCharacterFormats)
{
    QTextDocument doc;
    doc.setHtml(QStringLiteral("<table><tr><td><b>жирный</b></td><td>H<sub>2</sub>O</td></tr></table>"));
    // The true result goes with a document that had a table. The formatOf checks then show that
    // the cell texts kept their bold and subscript formats.
    EXPECT_TRUE(flattenTables(&doc, QLatin1Char(' ')));
    EXPECT_EQ(raw(doc), QStringLiteral("жирный H2O"));
    EXPECT_TRUE(formatOf(doc, QStringLiteral("жир")).font().bold());
    EXPECT_EQ(formatOf(doc, QStringLiteral("2")).verticalAlignment(), QTextCharFormat::AlignSubScript);
    EXPECT_FALSE(formatOf(doc, QStringLiteral("O")).font().bold());
}

TEST(DocumentText, HiddenBlanksBecomeBlanksInTheirOwnFormat)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The document gets U+00A0 in an italic run, U+202F and U+2007 in a plain run, and a trailing
    // U+00A0 in bold. That makes four hidden blanks, the count normalizeBlanks must return.
    c.insertText(QStringLiteral("a\u00A0b"), italic);
    c.insertText(QStringLiteral("\u202Fc\u2007d"), QTextCharFormat());
    c.insertText(QStringLiteral("\u00A0"), bold);
    EXPECT_EQ(normalizeBlanks(&doc), 4);
    EXPECT_EQ(raw(doc), QStringLiteral("a b c d "));
    // " b" starts at the blank that replaced the italic U+00A0, so this reads the blank's own
    // format: italic, while the blank before "c" is not.
    EXPECT_TRUE(formatOf(doc, QStringLiteral(" b")).fontItalic());
    EXPECT_FALSE(formatOf(doc, QStringLiteral(" c")).fontItalic());
    QTextCursor last(&doc);
    // At End, the cursor reports the format of the last character, the replaced trailing blank,
    // which must stay bold.
    last.movePosition(QTextCursor::End);
    EXPECT_TRUE(last.charFormat().font().bold());
}

// A PDF viewer's copy carries its plain text again as "HTML"; real HTML from a page does not.
TEST(DocumentText, PlainTextPutUpAsHtmlIsToldFromRealHtml)
{
    const QString lines = QStringLiteral("1. Иванов И.И. Книга.\nМ.: Наука, 2001.\n2. Петров П.П. Статья");
    // In each case the html and plain flavours, as the clipboard would offer them, are paired with
    // the expected verdict. The verdict is true where the html has no tag and, once entities and
    // line breaks are set aside, says what the plain text says. A '<' followed by a letter or by a
    // blank does not count as a tag, but <br>, a comment or a lone end tag does.
    struct Case { const char* name; QString html; QString plain; bool plainCopy; } cases[] = {
        {"a viewer's copy: the same text twice", lines, lines, true},
        {"the same text with other line breaks", QString(lines).replace("\n", "\r\n"), lines, true},
        {"no tag, an entity", "Иванов &amp; Петров", "Иванов & Петров", true},
        {"a '<' in the text that looks like a tag", "a<b и c\nd", "a<b и c\nd", true},
        {"a '<' before a blank is no tag", "x < y\nz", "x < y\nz", true},
        {"no text flavour to take", lines, QString(), false},
        {"paragraphs", "<p>1. Иванов И.И. Книга.</p><p>2. Петров П.П. Статья</p>",
         "1. Иванов И.И. Книга.\n2. Петров П.П. Статья", false},
        {"a browser's fragment with a style", "<meta charset='utf-8'><span style=\"color: red\">Иванов</span>",
         "Иванов", false},
        {"only a line break tag", "a<br>b", "a\nb", false},
        {"a fragment comment", "<!--StartFragment-->Иванов<!--EndFragment-->", "Иванов", false},
        {"an end tag only", "Иванов</span>", "Иванов", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPlainTextAsHtml(c.html, c.plain), c.plainCopy);
    }
}
