/*
 * Checks the pure HTML helpers behind the preview pages: the ISSN lines, escaped page text,
 * caption cells, and the fixed head, foot and table lines. It also checks that the fonts the head
 * names exist on the test machine. Each test compares whole strings, so spacing and attribute
 * order in the produced markup are pinned as well.
 */
#include "preview/core/PreviewHtml.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace bw::preview;

// The hyphen goes after the fourth raw character, and escaping comes after that. In "1<2&3>45" the
// first four characters "1<2&" become "1&lt;2&amp;" before the "-". For "99991234" neither line
// hyphenates: the title line writes " - " and the issue line "-&nbsp;" in place of the ISSN.
TEST(PreviewHtml, IssnLinesHyphenateAnIssnAndMarkAJournalCode)
{
    struct Case
    {
        const char* label;
        const char* title;
        const char* issue;
    } cases[] = {
        {"12345678", "<b>1234-5678 / 12345678</b>", "<b>1234-5678 / 12345678</b>"},
        {"1234567X", "<b>1234-567X / 1234567X</b>", "<b>1234-567X / 1234567X</b>"},
        {"99991234", "<b> - / 99991234</b>", "<b>-&nbsp;/ 99991234</b>"},
        // The label is trimmed first; a short one is shown as far as it goes.
        {" 12345678 ", "<b>1234-5678 / 12345678</b>", "<b>1234-5678 / 12345678</b>"},
        {"123", "<b>123- / 123</b>", "<b>123- / 123</b>"},
        // Whatever the label holds is text on the page.
        {"1<2&3>45", "<b>1&lt;2&amp;-3&gt;45 / 1&lt;2&amp;3&gt;45</b>", "<b>1&lt;2&amp;-3&gt;45 / 1&lt;2&amp;3&gt;45</b>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TitleIssnLine(QString::fromUtf8(c.label)), QString::fromUtf8(c.title)) << c.label;
        EXPECT_EQ(IssueIssnLine(QString::fromUtf8(c.label)), QString::fromUtf8(c.issue)) << c.label;
    }
}

TEST(PreviewHtml, PageTextIsTrimmedAndEscaped)
{
    // Trimming removes tab, CR and LF as well as blanks, and an input of blanks only gives an
    // empty string.
    EXPECT_EQ(PageText(QStringLiteral("  Журнал [RUS]\t\r\n")), QStringLiteral("Журнал [RUS]"));
    EXPECT_EQ(PageText(QStringLiteral("<script>a&b</script>")), QStringLiteral("&lt;script&gt;a&amp;b&lt;/script&gt;"));
    EXPECT_EQ(PageText(QStringLiteral(" \t ")), QString());
    // Quotes are text between tags: they stay.
    EXPECT_EQ(PageText(QStringLiteral("\"Наука\"")), QStringLiteral("\"Наука\""));
}

TEST(PreviewHtml, CaptionCellsByWidthAndState)
{
    // Only the flag changes the class, TDC against TDC2. The width is written as given, and the
    // double blank before valign is expected exactly.
    EXPECT_EQ(CaptionCell(100, false), QStringLiteral("<td width=100 bgcolor=#dddddd class=TDC  valign=top>"));
    EXPECT_EQ(CaptionCell(100, true), QStringLiteral("<td width=100 bgcolor=#dddddd class=TDC2  valign=top>"));
    EXPECT_EQ(CaptionCell(150, false), QStringLiteral("<td width=150 bgcolor=#dddddd class=TDC  valign=top>"));
    EXPECT_EQ(CaptionCell(150, true), QStringLiteral("<td width=150 bgcolor=#dddddd class=TDC2  valign=top>"));
}

TEST(PreviewHtml, FrameLinesAndMarks)
{
    const QStringList head = HeadLines();
    // The head has exactly ten lines. Index 2 declares UTF-8, and the font test below reads the
    // cell style from index 4.
    ASSERT_EQ(head.size(), 10);
    EXPECT_EQ(head.first(), QStringLiteral("<html>"));
    EXPECT_EQ(head[2], QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"));
    EXPECT_EQ(head.last(), QStringLiteral("<body bgColor=#f5f5f5>"));
    EXPECT_EQ(FootLines(), (QStringList{"</body>", "</html>"}));
    EXPECT_EQ(TableOpenLines().first(), QStringLiteral("<table cellspacing=1  cellpadding=3 width=100% bgcolor=#ffffff>"));
    // The two table openings differ only in where width stands, and both are compared whole.
    EXPECT_EQ(ColumnHeadTableOpenLines().first(),
              QStringLiteral("<table cellspacing=1  cellpadding=3  bgcolor=#ffffff width=100%>"));
    EXPECT_EQ(TitleIndent(), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"));
}

// The pages are seen on machines with only the fonts the set-up installs: the full-text
// mark has a glyph in its face, and the cells' font list reaches an installed sans face.
TEST(PreviewHtml, MarkAndCellFontRenderWithTheInstalledFonts)
{
    const QStringList installed = QFontDatabase::families();
    ASSERT_TRUE(installed.contains(FullTextFace()));
    QFont face(FullTextFace());
    // With font merging off, Qt cannot borrow the mark's glyph from another face, so the check
    // sees only FullTextFace itself.
    face.setStyleStrategy(QFont::NoFontMerging);
    ASSERT_EQ(FullTextMark().size(), 1);
    EXPECT_TRUE(QFontMetrics(face).inFontUcs4(FullTextMark().at(0).unicode()));

    const QString cellStyle = HeadLines().value(4);
    const qsizetype from = cellStyle.indexOf(QLatin1String("FONT-FAMILY:"));
    ASSERT_GE(from, 0);
    QString firstInstalled;
    // mid skips the 12 characters of "FONT-FAMILY:" and chopped drops the closing brace. The first
    // listed family that is installed is the one the cells end up using.
    for (QString family : cellStyle.mid(from + 12).chopped(1).split(QLatin1Char(','))) {
        family = family.trimmed();
        if (installed.contains(family)) {
            firstInstalled = family;
            break;
        }
    }
    EXPECT_FALSE(firstInstalled.isEmpty()) << cellStyle.toStdString();
    // That family must not be a serif face by name, and the list must still end in the generic
    // sans-serif.
    EXPECT_FALSE(firstInstalled.contains(QLatin1String("Serif"))) << firstInstalled.toStdString();
    EXPECT_TRUE(cellStyle.endsWith(QLatin1String("sans-serif}")));
}
