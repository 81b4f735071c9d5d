/*
 * Supplies the fixed HTML pieces and text conversions from which TPageWriter assembles the
 * previews. These are the page head with its stylesheet, the page foot, the table openings and
 * closing, and the caption cells, whose TDC or TDC2 class marks normal or missing captions. Values
 * and labels become page text by trimming control characters and escaping for XML. ISSN lines are
 * formatted in two variants that differ only in their code mark. NoData is the marker that DataOf
 * and the line writers compare field values against.
 */
#include "preview/core/PreviewHtml.h"

#include "export/core/WriterText.h"

namespace bw::preview {

namespace {

// A label starting with "9999" gets the code mark before the whole text. Any other label becomes
// "1234-5678 / 12345678" from "12345678". A short text such as "123" gives "123- / 123".
QString IssnLine(const QString& label, const QString& codeMark)
{
    const QString text = TrimControls(label);
    if (text.startsWith(QLatin1String("9999")))
        return QStringLiteral("<b>") + codeMark + EscapeXml(text) + QStringLiteral("</b>");
    return QStringLiteral("<b>") + EscapeXml(text.left(4)) + QLatin1Char('-') + EscapeXml(text.mid(4, 4))
        + QStringLiteral(" / ") + EscapeXml(text) + QStringLiteral("</b>");
}

}  // namespace

QString NoData()
{
    return QStringLiteral("нет данных");
}

QStringList HeadLines()
{
    return {
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
        QStringLiteral("<STYLE type=text/css>"),
        QStringLiteral("TD {FONT-SIZE: 8pt; COLOR: #00008f; FONT-FAMILY: Lucida Sans Unicode, DejaVu Sans, sans-serif}"),
        QStringLiteral(".TDC {COLOR: #000000}"),
        QStringLiteral(".TDC2 {COLOR: #DF0029}"),
        QStringLiteral("</STYLE>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body bgColor=#f5f5f5>"),
    };
}

QStringList FootLines()
{
    return {QStringLiteral("</body>"), QStringLiteral("</html>")};
}

QStringList TableOpenLines()
{
    return {QStringLiteral("<table cellspacing=1  cellpadding=3 width=100% bgcolor=#ffffff>"), QStringLiteral("<tbody>")};
}

QStringList ColumnHeadTableOpenLines()
{
    return {QStringLiteral("<table cellspacing=1  cellpadding=3  bgcolor=#ffffff width=100%>"), QStringLiteral("<tbody>")};
}

QStringList TableCloseLines()
{
    return {QStringLiteral("</tbody>"), QStringLiteral("</table>")};
}

QString CaptionCell(int width, bool missing)
{
    // Example: width 150 with missing true gives class TDC2, coloured #DF0029 in the head.
    // Otherwise the class is TDC, which is black.
    return QStringLiteral("<td width=%1 bgcolor=#dddddd class=%2  valign=top>")
        .arg(width)
        .arg(missing ? QStringLiteral("TDC2") : QStringLiteral("TDC"));
}

QString PageText(const QString& text)
{
    // Control characters are trimmed before escaping, so they never reach the page.
    return EscapeXml(TrimControls(text));
}

QString TitleIssnLine(const QString& label)
{
    // The title page's code mark uses plain spaces. The issue variant below uses a non-breaking
    // space instead.
    return IssnLine(label, QStringLiteral(" - / "));
}

QString IssueIssnLine(const QString& label)
{
    return IssnLine(label, QStringLiteral("-&nbsp;/ "));
}

QString FullTextMark()
{
    return QString(QChar(0x25A4));  // ▤
}

QString FullTextFace()
{
    return QStringLiteral("DejaVu Sans");
}

QString TitleIndent()
{
    return QStringLiteral("&nbsp;").repeated(7);
}

}  // namespace bw::preview
