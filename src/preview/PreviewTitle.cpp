// Previews of the title record: of a journal issue and of a book.
#include "export/UnitError.h"
#include "preview/PreviewWriter.h"
#include "preview/core/PreviewHtml.h"
#include "shell/UnitTree.h"

using namespace bw::preview;

namespace {

// Caption of every book group row, including the single row written when the record has no book
// groups.
const QString kBook = QStringLiteral("Книга");

// Row of the journal's title groups, one per language.
void JournalGroupsRow(TPageWriter& page)
{
    const QString title = Key("sbJournalTitle");
    QList<TTreeNode*> groups;
    // The groups are gathered into a list first because the caption's missing state must be known
    // before RowStart writes it, and that needs a pass over every group before any content is
    // written.
    page.ForEachInRun(nullptr, Key("sbJournal"), [&groups](TTreeNode* group) { groups << group; });
    // The caption is marked missing when there are no groups at all, or when any one group lacks a
    // title with data. For example, with two groups whose second title is "нет данных", missing
    // ends up true.
    bool missing = groups.isEmpty();
    for (TTreeNode* group : groups)
        missing = missing || !TPageWriter::HasData(page.Find(group, title));

    page.RowStart(Key("sbJournal"), missing);
    if (groups.isEmpty())
        page.Line(QStringLiteral("???"));
    // All groups share one value cell. Groups after the first are preceded by a blank line.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        TTreeNode* group = groups[i];
        if (i > 0)
            page.Line(QStringLiteral("<br><br>"));
        const QString lang = QLatin1Char('[') + TPageWriter::Lang(group) + QLatin1Char(']');
        if (TTreeNode* v = TPageWriter::DataOf(page.Find(group, title)))
            page.Line(lang + QStringLiteral("<br><b>"), v, QStringLiteral("</b>"));
        else
            page.Line(lang + QStringLiteral(" ???"));
        page.Line(QStringLiteral("<br>"));
        // Each detail with data is written on its own line. Details without data leave no trace.
        for (const char* detail : {"sbJournalAbbrev", "sbJournalPubl", "sbJournalPlacePubl", "sbJournalAddress"})
            if (TTreeNode* v = TPageWriter::DataOf(page.Find(group, Key(detail))))
                page.Line(QString(), v, QStringLiteral("<br>"));
    }
    page.RowEnd();
}

// Rows of the book's title groups: a heading row per language and its seven sub-rows.
void BookGroupsRows(TPageWriter& page)
{
    QList<TTreeNode*> groups;
    page.ForEachInRun(nullptr, Key("sbBook"), [&groups](TTreeNode* group) { groups << group; });
    if (groups.isEmpty()) {
        page.RowStart(kBook, true);
        page.Line(QStringLiteral("???"));
        page.RowEnd();
        return;
    }
    // The five spaces indent the sub-row captions under their language heading row.
    const QString indent = QStringLiteral("&nbsp;").repeated(5);
    const QString cell = QStringLiteral("<td bgcolor=#eeeeee>");
    const QString close = QStringLiteral("</td></tr>");
    // Each group gives a heading row with only its language code, then seven rows. These rows are
    // written as raw "<tr>" lines rather than through RowStart, so that the caption can carry the
    // indent.
    for (TTreeNode* group : groups) {
        page.RowStart(kBook);
        page.Line(QLatin1Char('[') + TPageWriter::Lang(group) + QStringLiteral("]<br>"));
        page.RowEnd();
        for (const char* detail : {"sbBookTitle", "sbBookTitleAdd", "sbRepublish", "sbBookNote", "sbBookResponsibility",
                                   "sbBookVolumeName", "sbBookSeriesName"}) {
            const bool title = qstrcmp(detail, "sbBookTitle") == 0;
            const QString caption = Key(detail);
            // ExactChild is used here rather than Find's containment match.
            TTreeNode* v = TPageWriter::DataOf(TPageWriter::ExactChild(group, caption));
            page.Line(QStringLiteral("<tr>"));
            // The width 150 here matches the caption width that PreViewTitleBook sets for its
            // other rows.
            page.Line(CaptionCell(150, title && !v) + indent + PageText(caption) + QStringLiteral("</td>"));
            if (title && v)
                page.Line(cell + QStringLiteral("<b>"), v, QStringLiteral("</b>") + close);
            else if (title)
                page.Line(cell + QStringLiteral("???") + close);
            else if (v)
                page.Line(cell, v, close);
            else
                page.Line(cell + close);
        }
    }
}

}  // namespace

// The calls must run in this order: Begin clears Output, the rows append to it, TableClose ends
// the table, and End saves and shows what was written.
void TFormError::PreViewTitleJournal()
{
    TPageWriter page(*this, FormTree->TV_Title);
    page.SetCaptionWidth(100);
    // These Content closures capture the writer, so they are valid only while page lives.
    const auto boldLabel = page.BoldLabel();
    const auto plainValue = page.PlainValue();

    page.Begin();
    page.TableOpen();
    // The ISSN value is written through TitleIssnLine from the value node's text.
    page.MandatoryRow(Key("sbISSN"), Key("sbISSN"),
                      [&page](TTreeNode*, TTreeNode* value) { page.Line(TitleIssnLine(value->Text())); });
    JournalGroupsRow(page);
    for (const char* optional : {"sbVolume", "sbIssue", "sbPart", "sbIssueTitle"})
        page.OptionalRow(Key(optional), Key(optional), plainValue);
    for (const char* mandatory : {"sbDateUni", "sbJournalPages"})
        page.MandatoryRow(Key(mandatory), Key(mandatory), boldLabel);
    page.TableClose();
    page.End(QLatin1String(kTitleFile), kRecordTabImage);
}

// Builds the book's title page with the same frame as the journal page, using 150-wide captions.
void TFormError::PreViewTitleBook()
{
    TPageWriter page(*this, FormTree->TV_Title);
    page.SetCaptionWidth(150);
    const auto boldLabel = page.BoldLabel();
    const auto boldValue = page.BoldValue();
    const auto plainValue = page.PlainValue();

    page.Begin();
    page.TableOpen();
    // The book type comes from the field node's own text, from its "[" onwards, not from a value
    // node.
    page.CodeInCaptionRow(Key("sbBookType"), QStringLiteral("Тип книги"));

    page.RowStart(QStringLiteral("Рубрики"));
    page.NestedLines(QStringLiteral("Рубрики"));
    page.RowEnd();

    page.RowStart(QStringLiteral("Авторы"));
    page.AuthorBlocks();
    page.RowEnd();

    BookGroupsRows(page);
    page.OptionalRow(Key("sbBookVolume"), Key("sbBookVolume"), plainValue);
    page.OptionalRow(Key("sbBookSeries"), Key("sbBookSeries"), plainValue);
    page.OptionalRow(Key("sbBookPubl"), Key("sbBookPubl"), boldValue);
    page.OptionalRow(Key("sbBookPlacePubl"), Key("sbBookPlacePubl"), boldValue);
    page.MandatoryRow(Key("sbBookYear"), Key("sbBookYear"), boldLabel);
    // Each abstract with data is written with its language code above it. A blank line separates
    // abstracts. flagBoth permits sub- and superscripts where the platform shows them.
    page.RepeatedRow(Key("sbBookAbstract"), Key("sbBookAbstract"), QStringLiteral("<br><br>"),
                     [&page](TTreeNode* field, TTreeNode* value) {
                         page.Line(QLatin1Char('[') + TPageWriter::Lang(field) + QStringLiteral("]<br>"), value,
                                   QString(), flagBoth);
                     });
    page.OptionalRow(Key("sbISBN"), Key("sbISBN"), boldValue);

    page.RowStart(QStringLiteral("Коды"));
    // Keys and names pair up by position. The first three items of the popup get these names, and
    // any further keys are ignored.
    page.CodeLines(CodeKeys("pmBookCode"), {QStringLiteral("УДК"), QStringLiteral("ББК"), QStringLiteral("Другой")});
    page.RowEnd();

    // The page count has the caption of the journal panel's button, which reads as the book's.
    page.MandatoryRow(Key("sbJournalPages"), Key("sbJournalPages"), boldLabel);

    page.RowStart(Key("sbBookFiles"));
    page.FileKindLines(Key("sbBookFiles"));
    page.RowEnd();

    page.RowStart(QStringLiteral("Ключевые слова"));
    page.KeywordLines();
    page.RowEnd();

    page.RowStart(QStringLiteral("Ссылки"));
    page.NestedLines(QStringLiteral("Ссылки"));
    page.RowEnd();

    page.TableClose();
    page.End(QLatin1String(kTitleFile), kRecordTabImage);
}
