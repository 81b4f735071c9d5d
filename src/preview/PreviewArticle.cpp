// Preview of the article on the active page of the tree window.
#include "export/UnitError.h"
#include "preview/PreviewWriter.h"
#include "preview/core/PreviewHtml.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"

using namespace bw::preview;

namespace {

// Titles, one per language; red "???" when none has data.
void TitleRow(TPageWriter& page)
{
    // The row is started before any title is written, so a first pass over the titles only works
    // out whether any has data; the row's second argument is true exactly when none does.
    const QString key = Key("sbArtTitle");
    bool any = false;
    page.ForEachInRun(nullptr, key, [&any](TTreeNode* title) { any = any || TPageWriter::HasData(title); });
    page.RowStart(key, !any);
    if (!any)
        page.Line(QStringLiteral("???"));
    // Counts only titles that were written, so a title without data adds no separator. With three
    // titles where the middle one has no data, the output is the first title, one "<br><br>", then
    // the third.
    int written = 0;
    page.ForEachInRun(nullptr, key, [&](TTreeNode* title) {
        TTreeNode* v = TPageWriter::DataOf(title);
        if (!v)
            return;
        if (written++ > 0)
            page.Line(QStringLiteral("<br><br>"));
        // Each title is labelled with its language in brackets and set in bold.
        page.Line(QLatin1Char('[') + TPageWriter::Lang(title) + QStringLiteral("]<br><b>"), v, QStringLiteral("</b>"),
                  flagBoth);
    });
    page.RowEnd();
}

// References: a parsed one bold with its parts below, an unparsed one bold.
void ReferenceLines(TPageWriter& page)
{
    // GetValueNode with nullptr gives the first value and with a value gives the one after it; the
    // walk ends on null.
    TTreeNode* field = page.Find(nullptr, QStringLiteral("Ссылки"));
    for (TTreeNode* ref = TFormError::GetValueNode(field, nullptr); ref; ref = TFormError::GetValueNode(field, ref)) {
        if (ref->Text() == NoData())
            continue;
        // A reference with no child nodes is taken as unparsed and gets a blank line straight
        // after it.
        if (ref->Count() == 0) {
            page.Line(QStringLiteral("<b>"), ref, QStringLiteral("</b><br><br>"), flagItalic);
            continue;
        }
        // A parsed reference puts each of its parts on a line of its own. The "<br>" after the
        // parts leaves the same blank line that an unparsed reference gets.
        page.Line(QStringLiteral("<b>"), ref, QStringLiteral("</b><br>"), flagItalic);
        for (TTreeNode* part = TFormError::GetValueNode(ref, nullptr); part; part = TFormError::GetValueNode(ref, part))
            page.Line(QString(), part, QStringLiteral("<br>"));
        page.Line(QStringLiteral("<br>"));
    }
}

// Files of a journal article: the full text kinds only.
void JournalFileLines(TPageWriter& page, const QString& key)
{
    // The list is built once. The match against kind->Text() is exact and case-sensitive, and only
    // the first value under a matching kind is written.
    static const QStringList kinds = {QStringLiteral("PDF"), QStringLiteral("HTM"), QStringLiteral("HTML"),
                                      QStringLiteral("URL")};
    TTreeNode* field = page.Find(nullptr, key);
    for (TTreeNode* kind = TFormError::GetValueNode(field, nullptr); kind; kind = TFormError::GetValueNode(field, kind))
        if (kinds.contains(kind->Text()))
            if (TTreeNode* v = TFormError::GetValueNode(kind, nullptr))
                page.Line(QStringLiteral("<b>"), v, QStringLiteral("</b><br>"));
}

// The calls below set the order of the rows on the page. The journal flag adds the type and text
// rows and chooses which files field is read and how its files are listed.
void ArticleRows(TPageWriter& page, bool journal)
{
    const QString separator = QStringLiteral("<br><br>");
    page.RepeatedRow(Key("sbSubject"), Key("sbSubject"), separator, [&page](TTreeNode* field, TTreeNode* value) {
        page.Line(QLatin1Char('[') + TPageWriter::Lang(field) + QStringLiteral("]<br><b>"), value, QStringLiteral("</b>"),
                  flagSupSub);
    });
    page.MandatoryRow(Key("sbArticlePages"), Key("sbArticlePages"), page.BoldLabel());
    if (journal)
        page.CodeInCaptionRow(Key("sbArtType"), QStringLiteral("Тип"));

    page.RowStart(QStringLiteral("Коды"));
    page.CodeLines(CodeKeys("pmArtCode"),
                   {QStringLiteral("УДК"), QStringLiteral("ББК"), QStringLiteral("ГСНТИ"), QStringLiteral("Другой")});
    page.RowEnd();

    TitleRow(page);

    page.RowStart(QStringLiteral("Авторы"));
    page.AuthorBlocks();
    page.RowEnd();

    page.RepeatedRow(Key("sbAbstract"), Key("sbAbstract"), separator, [&page](TTreeNode* field, TTreeNode* value) {
        page.Line(QLatin1Char('[') + TPageWriter::Lang(field) + QStringLiteral("]<br>"), value, QString(), flagBoth);
    });
    if (journal) {
        // The text is long: its label stands for it.
        page.RepeatedRow(Key("sbArtText"), QStringLiteral("Текст"), separator, [&page](TTreeNode* field, TTreeNode* value) {
            page.Line(QLatin1Char('[') + TPageWriter::Lang(field) + QStringLiteral("]<br>") + TPageWriter::Label(value));
        });
    }

    page.RowStart(QStringLiteral("Ключевые слова"));
    page.KeywordLines();
    page.RowEnd();

    page.RowStart(QStringLiteral("Ссылки"));
    ReferenceLines(page);
    page.RowEnd();

    // A journal lists only its full-text kinds through JournalFileLines; a book article lists
    // every kind through FileKindLines.
    const QString files = Key(journal ? "sbFiles" : "sbBookArticleFiles");
    page.RowStart(files);
    if (journal)
        JournalFileLines(page, files);
    else
        page.FileKindLines(files);
    page.RowEnd();
}

}  // namespace

// Tab index 0 is never read as an article. With no article the page still opens and closes its
// table, so an empty table is written to kArticleFile.
void TFormError::PreViewArticle()
{
    const int index = FormTree->PageControl1->currentIndex();
    TPageArticle* article = index > 0 ? FormTree->Article(index) : nullptr;
    TPageWriter page(*this, article ? article->TV_Article : nullptr);
    page.SetCaptionWidth(100);
    page.Begin();
    page.TableOpen();
    // Any project type other than "журнал" is shown with the book article's rows.
    if (article)
        ArticleRows(page, FormMain->TypeProject == QStringLiteral("журнал"));
    page.TableClose();
    page.End(QLatin1String(kArticleFile), kRecordTabImage);
}
