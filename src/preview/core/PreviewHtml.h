// Fixed pieces of the HTML preview pages: the page head and foot, table and cell
// openings, the text of a label or caption on a page, and the ISSN line.
#pragma once

#include <QString>
#include <QStringList>

namespace bw::preview {

// File names of the pages in the start folder; each is also the caption of its tab.
inline constexpr const char* kTitleFile = "view_title.html";
inline constexpr const char* kArticleFile = "view_article.html";
inline constexpr const char* kIssueFile = "view_issue.html";
inline constexpr const char* kContentFile = "view_content.html";

// Tab images of the pages: record pages and contents pages.
inline constexpr int kRecordTabImage = 5;
inline constexpr int kContentsTabImage = 19;

// The empty-value text: a field whose first value reads so has no data.
QString NoData();

// The lines before the first table and after the last one.
QStringList HeadLines();
QStringList FootLines();

// Opening lines of a table: the record and article tables, and the column heads of the
// contents pages. Both close with TableCloseLines().
QStringList TableOpenLines();
QStringList ColumnHeadTableOpenLines();
QStringList TableCloseLines();

// Caption cell of a record row: 100 wide on the journal and article pages, 150 on the
// book page; a missing mandatory field shows its caption red.
QString CaptionCell(int width, bool missing);

// A node text or button caption as page text: trimmed of blanks and control characters
// at both ends, with "&", "<" and ">" escaped.
QString PageText(const QString& text);

// The ISSN or journal code as the title page shows it: "9999" codes as " - / " + code,
// an ISSN hyphenated after its fourth character, followed by " / " and the value.
QString TitleIssnLine(const QString& label);
// The same in the heading of the issue's contents: "-&nbsp;/ " before a code.
QString IssueIssnLine(const QString& label);

// The full-text mark of the contents pages: a page with lines of text, in a face the
// set-up installs that has the glyph (so it never shows as an empty box).
QString FullTextMark();
QString FullTextFace();

// Seven non-breaking spaces: the indent of an article's second and later titles.
QString TitleIndent();

}  // namespace bw::preview
