// Contents previews: of a journal issue and of a book. A heading block from the title
// tree, the column heads, then one small table per article with a section row wherever
// the section changes.
#include "export/UnitError.h"
#include "marking/UnitWork.h"
#include "platform/TRichEdit.h"
#include "preview/PreviewWriter.h"
#include "preview/core/PreviewHtml.h"
#include "shell/TreeNodes.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"

using namespace bw::preview;

namespace {

// The heading caption cell centres its caption both ways. kPairRow also opens the row of column
// heads.
const QString kHeadingCaptionCell = QStringLiteral("<td width=100 class=TDC bgcolor=#dddddd  valign=middle align=center>");
const QString kPairCaptionCell = QStringLiteral("<td width=100 class=TDC bgcolor=#dddddd>");
const QString kValueCell = QStringLiteral("<td bgcolor=#eeeeee>");
const QString kPairRow = QStringLiteral("<tr valign=middle align=center>");

// Content of a value cell, written only when there is something to show.
using CellContent = std::function<void()>;

// One caption and value pair of a heading row.
void Pair(TPageWriter& page, const QString& caption, const CellContent& content)
{
    // The content is called between the opening and closing tags of the value cell, so a field
    // with nothing to show still leaves an empty cell and the row keeps its four cells.
    page.Line(kPairCaptionCell + caption + QStringLiteral("</td>"));
    page.Line(kValueCell);
    content();
    page.Line(QStringLiteral("</td>"));
}

// Two caption and value pairs make one row of four cells.
void PairRow(TPageWriter& page, const QString& caption1, const CellContent& content1, const QString& caption2,
             const CellContent& content2)
{
    page.Line(kPairRow);
    Pair(page, caption1, content1);
    Pair(page, caption2, content2);
    page.Line(QStringLiteral("</tr>"));
}

// Closes a heading table and leaves an empty line after it.
void HeadingTableClose(TPageWriter& page)
{
    page.TableClose();
    page.Line(QStringLiteral("<br>"));
}

// Cell contents of the heading tables: the field's value or label, bold or not.
CellContent ValueOf(TPageWriter& page, const char* button, bool bold)
{
    // The lambda holds page by reference and button as a raw pointer, and it looks the field up
    // only when it is called. It therefore reads whatever tree the page has at that moment. Both
    // page and button must outlive it; a string literal for button meets that.
    return [&page, button, bold] {
        if (TTreeNode* v = TPageWriter::DataOf(page.Find(nullptr, Key(button))))
            page.Line(bold ? QStringLiteral("<b>") : QString(), v, bold ? QStringLiteral("</b>") : QString());
    };
}

// Same as ValueOf, except it writes TPageWriter::Label(v) rather than the value node itself.
CellContent LabelOf(TPageWriter& page, const char* button, bool bold)
{
    return [&page, button, bold] {
        if (TTreeNode* v = TPageWriter::DataOf(page.Find(nullptr, Key(button))))
            page.Line(bold ? QStringLiteral("<b>") + TPageWriter::Label(v) + QStringLiteral("</b>") : TPageWriter::Label(v));
    };
}

CellContent ArticleCount(TPageWriter& page)
{
    // The count is read when the cell is written, not when the lambda is made.
    return [&page] { page.Line(QString::number(FormTree->ArticleCount())); };
}

// The names of the authors that have a language group for lang: surname (after the
// indent), first name and patronymic, place of work.
void AuthorNames(TPageWriter& page, const QString& lang, const QString& indent)
{
    // The language code is put between the brackets as it is given. Only authors that have a group
    // under exactly this key are listed.
    const QString groupKey = QStringLiteral("Транслитерация [") + lang + QLatin1Char(']');
    int written = 0;
    page.ForEachInRun(nullptr, Key("sbAuthor"), [&](TTreeNode* author) {
        TTreeNode* group = page.Find(author, groupKey);
        if (!group)
            return;
        // Authors skipped for having no group neither count toward the separator nor add one.
        if (written++ > 0)
            page.Line(QStringLiteral("<br>"));
        // Each of the three parts is optional. The indent goes only before the surname, the
        // initials are followed by three non-breaking spaces, and the place of work is put in
        // parentheses.
        if (TTreeNode* v = TPageWriter::DataOf(page.Find(group, Key("sbSurname"))))
            page.Line(indent, v, QStringLiteral(" "), flagSupSub);
        if (TTreeNode* v = TPageWriter::DataOf(page.Find(group, Key("sbInitials"))))
            page.Line(QString(), v, QStringLiteral("&nbsp;&nbsp;&nbsp;"), flagSupSub);
        if (TTreeNode* v = TPageWriter::DataOf(page.Find(group, Key("sbPlaceWork"))))
            page.Line(QStringLiteral("("), v, QStringLiteral(")"), flagSupSub);
    });
}

// Writes two tables: the journal titles from every journal group, one after another, then three
// rows of caption and value pairs.
void IssueHeading(TPageWriter& page)
{
    page.TableOpen();
    page.Line(QStringLiteral("<tr>"));
    page.Line(kHeadingCaptionCell + QStringLiteral("Название<br>журнала</td>"));
    page.Line(kValueCell);
    int written = 0;
    page.ForEachInRun(nullptr, Key("sbJournal"), [&](TTreeNode* group) {
        TTreeNode* v = TPageWriter::DataOf(page.Find(group, Key("sbJournalTitle")));
        if (!v)
            return;
        if (written++ > 0)
            page.Line(QStringLiteral("<br><br>"));
        page.Line(QStringLiteral("<b>"), v, QStringLiteral("</b>"), flagSupSub);
    });
    page.Line(QStringLiteral("</td>"));
    page.Line(QStringLiteral("</tr>"));
    HeadingTableClose(page);

    // The ISSN text is passed through IssueIssnLine before it is written.
    const CellContent issn = [&page] {
        if (TTreeNode* v = TPageWriter::DataOf(page.Find(nullptr, Key("sbISSN"))))
            page.Line(IssueIssnLine(v->Text()));
    };
    page.TableOpen();
    PairRow(page, QStringLiteral("ISSN/Код Velk"), issn, QStringLiteral("Дата"), LabelOf(page, "sbDateUni", true));
    PairRow(page, QStringLiteral("Том"), ValueOf(page, "sbVolume", true), QStringLiteral("Выпуск"),
            ValueOf(page, "sbIssue", true));
    PairRow(page, QStringLiteral("Страницы"), LabelOf(page, "sbJournalPages", false), QStringLiteral("Всего статей"),
            ArticleCount(page));
    HeadingTableClose(page);
}

// Writes three tables: each language's book title with that language's author names under it, then
// the pairs, then the book's files.
void BookHeading(TPageWriter& page)
{
    page.TableOpen();
    page.Line(QStringLiteral("<tr>"));
    page.Line(kHeadingCaptionCell + QStringLiteral("Книга</td>"));
    page.Line(kValueCell);
    int written = 0;
    page.ForEachInRun(nullptr, Key("sbBook"), [&](TTreeNode* group) {
        TTreeNode* v = TPageWriter::DataOf(TPageWriter::ExactChild(group, Key("sbBookTitle")));
        if (!v)
            return;
        if (written++ > 0)
            page.Line(QStringLiteral("<br>"));
        page.Line(QLatin1Char('[') + TPageWriter::Lang(group) + QStringLiteral("]<br><b>"), v, QStringLiteral("</b><br>"),
                  flagBoth);
        page.Line(QString());
        // The book's author names get no indent.
        AuthorNames(page, TFormError::GetLangCode(group), QString());
        page.Line(QStringLiteral("<br>"));
    });
    page.Line(QStringLiteral("</td>"));
    page.Line(QStringLiteral("</tr>"));
    HeadingTableClose(page);

    page.TableOpen();
    PairRow(page, QStringLiteral("ISBN"), LabelOf(page, "sbISBN", true), QStringLiteral("Год издания"),
            LabelOf(page, "sbBookYear", true));
    PairRow(page, QStringLiteral("Том"), ValueOf(page, "sbBookVolume", true), QStringLiteral("Серия"),
            ValueOf(page, "sbBookSeries", true));
    PairRow(page, QStringLiteral("Страницы"), LabelOf(page, "sbBookPages", false), QStringLiteral("Всего статей"),
            ArticleCount(page));
    HeadingTableClose(page);

    page.TableOpen();
    page.Line(kPairRow);
    page.Line(kPairCaptionCell + QStringLiteral("Файлы</td>"));
    page.Line(QStringLiteral("<td bgcolor=#eeeeee align=left>"));
    page.FileKindLines(Key("sbBookFiles"));
    page.Line(QStringLiteral("</td>"));
    page.Line(QStringLiteral("</tr>"));
    HeadingTableClose(page);
}

// The widths 25 and 55 and 15, and the unsized title column, match the four cells of every article
// table that ArticleTables writes, so the columns line up across the separate tables.
void ColumnHeads(TPageWriter& page)
{
    const QString close = QStringLiteral("</font></td>");
    page.ColumnHeadTableOpen();
    page.Line(kPairRow);
    page.Line(QStringLiteral("<td width=25 bgcolor=#555555><font color=#ffffff>N") + close);
    page.Line(QStringLiteral("<td bgcolor=#555555><font color=#ffffff>Название статьи") + close);
    page.Line(QStringLiteral("<td width=55 bgcolor=#555555><font color=#ffffff>Страницы") + close);
    page.Line(QStringLiteral("<td width=15 bgcolor=#555555><font face='") + FullTextFace()
              + QStringLiteral("' title='Полный тест' color=#ffffff>") + FullTextMark() + close);
    page.Line(QStringLiteral("</tr>"));
    page.TableClose();
}

// The visible text of a section value without blanks and line breaks, read through the
// work bench's rich edit.
QString SectionComparisonText(const TTreeNode* value)
{
    // The work bench's rich edit is used as a scratch buffer: it is cleared before and after use,
    // so anything it held is lost. Comparing visible text rather than the stored content makes two
    // sections with the same words count as equal even when their formatting differs.
    bw::TRichEdit* work = FormWork->RichEditWork;
    work->Clear();
    const TMyData* data = value->Data();
    if (data)
        work->SetRtfText(data->Content);
    const QString text = TFormError::StripSpaces(work->Text());
    work->Clear();
    return text;
}

// Section rows of one article: the issue's in every language, the book's in its first.
void SectionRows(TPageWriter& page, bool allLanguages, QString& lastSection)
{
    const QString key = Key("sbSubject");
    // With allLanguages the walk moves on through Next to every further subject field; without it
    // the loop stops after the first field.
    for (TTreeNode* field = page.Find(nullptr, key); field; field = allLanguages ? page.Next(field, key) : nullptr) {
        TTreeNode* value = TFormError::GetValueNode(field, nullptr);
        if (!value)
            continue;
        const QString section = SectionComparisonText(value);
        // lastSection is the last section row written, whatever the language. Suppose articles 1
        // and 2 have section A and article 3 has B in one language: rows come before article 1 and
        // before article 3 only. An empty section never matches, so it always gets a row.
        if (!section.isEmpty() && section == lastSection)
            continue;
        page.Line(QStringLiteral("<tr>"));
        page.Line(QStringLiteral("<td colspan=4 bgcolor=#dddddd valign=top align=center>"));
        // A value with no data gives a blank row and clears lastSection, so the next section with
        // text is always written.
        if (value->Text() != NoData()) {
            page.Line(QStringLiteral("<b><font color=#000000>"), value, QStringLiteral("</font></b>"));
            lastSection = section;
        } else {
            page.Line(QStringLiteral("&nbsp;"));
            lastSection.clear();
        }
        page.Line(QStringLiteral("</td>"));
        page.Line(QStringLiteral("</tr>"));
    }
}

// lastSection persists across articles, which lets a section row be left out when an article
// follows another from the same section. Articles are numbered from 1 to ArticleCount.
void ArticleTables(TPageWriter& page, bool journal)
{
    QString lastSection;
    for (int i = 1; i <= FormTree->ArticleCount(); ++i) {
        // SetTree switches the page to this article's tree, and every Find until the next switch
        // reads from that tree.
        page.SetTree(FormTree->Article(i)->TV_Article);
        page.TableOpen();
        SectionRows(page, journal, lastSection);

        page.Line(QStringLiteral("<tr>"));
        page.Line(QStringLiteral("<td width=25 class=TDC bgcolor=#dddddd>") + QString::number(i) + QStringLiteral("</td>"));

        page.Line(QStringLiteral("<td bgcolor=#eeeeee valign=top>"));
        QString indent;
        // The first title has no indent. Each later title, and the author names written with it,
        // gets TitleIndent().
        int titles = 0;
        page.ForEachInRun(nullptr, Key("sbArtTitle"), [&](TTreeNode* title) {
            TTreeNode* v = TPageWriter::DataOf(title);
            if (!v)
                return;
            if (titles++ > 0) {
                page.Line(QStringLiteral("<br>"));
                indent = TitleIndent();
            }
            page.Line(indent + QStringLiteral("<b>"), v, QStringLiteral("</b><br>"), flagBoth);
            AuthorNames(page, TFormError::GetLangCode(title), indent);
            page.Line(QStringLiteral("<br>"));
        });
        page.Line(QStringLiteral("</td>"));

        page.Line(QStringLiteral("<td width=55 bgcolor=#eeeeee align=center>"));
        if (TTreeNode* v = TPageWriter::DataOf(page.Find(nullptr, Key("sbArticlePages"))))
            page.Line(TPageWriter::Label(v));
        page.Line(QStringLiteral("</td>"));

        page.Line(QStringLiteral("<td width=15 bgcolor=#eeeeee align=center style='color:#993300'>"));
        // With no files field the cell gets a non-breaking space. A field with child nodes gets
        // the full-text mark. A field with no children leaves the cell empty.
        TTreeNode* files = page.Find(nullptr, Key(journal ? "sbFiles" : "sbBookArticleFiles"));
        if (!files)
            page.Line(QStringLiteral("&nbsp;"));
        else if (files->Count() > 0)
            page.Line(QStringLiteral("<font face='") + FullTextFace() + QStringLiteral("'>") + FullTextMark()
                      + QStringLiteral("</font>"));
        page.Line(QStringLiteral("</td>"));

        page.Line(QStringLiteral("</tr>"));
        page.TableClose();
    }
}

}  // namespace

// Starts on the title tree for the heading, then ArticleTables switches to each article's tree.
// Passing true shows the sections in every language and reads the sbFiles field.
void TFormError::PreViewIssue()
{
    TPageWriter page(*this, FormTree->TV_Title);
    page.Begin();
    IssueHeading(page);
    ColumnHeads(page);
    ArticleTables(page, true);
    page.End(QLatin1String(kIssueFile), kContentsTabImage);
}

// Passing false shows only the first language's section and reads sbBookArticleFiles for each
// article's mark.
void TFormError::PreViewContent()
{
    TPageWriter page(*this, FormTree->TV_Title);
    page.Begin();
    BookHeading(page);
    ColumnHeads(page);
    ArticleTables(page, false);
    page.End(QLatin1String(kContentFile), kContentsTabImage);
}
