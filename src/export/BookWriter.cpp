// The delivery file of a book: the title record and every article, element by element in
// document order, each field checked at the moment it is written.
#include "export/UnitControl.h"
#include "export/UnitError.h"

#include "export/XmlWriterCommon.h"
#include "export/core/WriterText.h"
#include "marking/core/FieldCatalogue.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"

#include <initializer_list>

namespace {

using bw::catalogue::CaptionOf;

using namespace bw::xmlwriter;

// The child of parent whose text is caption exactly. The fields of a book group carry
// no suffix, and "Название" is part of "Название тома" and "Название серии".
TTreeNode* ExactChild(TTreeNode* parent, const QString& caption)
{
    // Only the direct children of parent are searched, and the whole text must be equal, unlike
    // FindNode, which takes the first node whose text merely contains the caption. parent is read
    // without a check, so it must not be null.
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Item(i)->Text() == caption)
            return parent->Item(i);
    // Null when no child matches; callers hand it straight to GetValueNode, which returns null for
    // a null field.
    return nullptr;
}

// The caption of a named item of a popup menu of the catalogue.
QString PopupCaption(const char* popup, const char* item)
{
    // FindPopup's result is dereferenced, so the popup name must exist in the catalogue; the first
    // item whose name equals item gives the caption.
    for (const bw::catalogue::PopupItem& i : bw::catalogue::FindPopup(popup)->items)
        if (qstrcmp(i.name, item) == 0)
            return QString::fromUtf8(i.caption);
    // An empty QString when no item of that popup has the given name.
    return QString();
}

// Writes the book XML through the shared RunWriter. It keeps the book's pages and the pages of
// every article across Article calls, so that Write can compare them once all articles are
// written.
class BookWriter : public RunWriter
{
public:
    BookWriter(TFormError& error, TFormError::XmlRun& run)
        : RunWriter(error, run)
    {
    }

    void Write();

private:
    // The first value of a top-level field of the tree.
    static TTreeNode* TopValue(TTreeView* tree, const QString& key)
    {
        // FindNode takes the first top-level node whose text contains key, and GetValueNode gives
        // that node's first child. A missing field or a field without children yields null.
        return TFormError::GetValueNode(TFormError::FindNode(tree, nullptr, key), nullptr);
    }
    // A required top-level field of the title: written when its value has data, else
    // error 1. Returns the value written or null.
    TTreeNode* Required(const QString& tag, const QString& key);

    void TitleRecord();
    void Rubrics();
    void BookGroups();
    void Article(int page);
    void ArticlePages(TTreeView* tree);
    // Shared by the title record (level b = 3) and the articles (b = 5).
    void Authors(TTreeView* tree, int b);
    // A code field: its key (the caption of its button or menu item, "Другие коды"
    // without the menu's trailing blanks), its element, whether it is a confirmation row.
    struct Code
    {
        const char* key;
        const char* tag;
        bool controlRow = false;
    };
    // Always writes the codes wrapper at level b, even when no code has data; only the codes
    // flagged controlRow add a confirmation row.
    void Codes(TTreeView* tree, int b, std::initializer_list<Code> codes);
    void References(TTreeView* tree, int b);
    void Files(TTreeView* tree, const QString& key, int b);

    // Text of the title's pages value, set by TitleRecord only when that value has data.
    QString BookPages;
    QString ArticlePagesText;  // of the last article that had pages
    QString SeenPages;         // "<" + pages + ">" of every article so far
};

TTreeNode* BookWriter::Required(const QString& tag, const QString& key)
{
    TTreeNode* value = TopValue(Title, key);
    if (!HasData(value)) {
        // The row names the field as Prefix plus key; nothing is written for the missing value.
        Row(Prefix + key, 1);
        return nullptr;
    }
    Element(3, tag, value);
    return value;
}

// The title record must come before the article loop: Article overwrites Page and Prefix with the
// values of each article, and nothing restores them.
void BookWriter::Write()
{
    Line(1, QStringLiteral("<book>"));
    OperatorCard(3, QStringLiteral("operCard"), QStringLiteral("cntNode"));
    // Panel 1 of the status bar shows the number of the article being written, and 0 while the
    // title record is written.
    FormMain->StatusBarMain->SetPanelText(1, QStringLiteral("0"));
    TitleRecord();
    Line(3, QStringLiteral("<articles>"));
    // The progress bar starts at 1 and gains one per article, then goes back to 1 once the
    // articles are closed.
    FormMain->ProgressBar1->setValue(1);
    // Counted once; articles are numbered from 1, as tabText and FormTree->Article take them.
    const int articles = FormTree->ArticleCount();
    for (int page = 1; page <= articles; ++page) {
        FormMain->StatusBarMain->SetPanelText(1, QString::number(page));
        FormMain->StatusBarMain->repaint();
        Article(page);
        FormMain->ProgressBar1->setValue(FormMain->ProgressBar1->value() + 1);
    }
    Line(3, QStringLiteral("</articles>"));
    FormMain->ProgressBar1->setValue(1);
    Line(1, QStringLiteral("</book>"));

    // With no articles nothing is compared; instead the two page strings kept on FormControl are
    // cleared.
    if (articles == 0) {
        FormControl->IssuePages.clear();
        FormControl->LastArticlePages.clear();
        return;
    }
    // A last article of one page ends on that page.
    E.ComparePages(BookPages, TFormError::LastPage(BookPages), ArticlePagesText, TFormError::LastPage(ArticlePagesText),
                   articles,
                   QStringLiteral("Статья ") + FormTree->PageControl1->tabText(articles) + kArrow
                       + CaptionOf("sbArticlePages"));
}

void BookWriter::TitleRecord()
{
    // The type's value is the language-code part of its node text: a node reading "X [ABC]" gives
    // ABC through XmlLabel inside bookType.
    const QString typeKey = CaptionOf("sbBookType");
    if (TTreeNode* type = TFormError::FindNode(Title, nullptr, typeKey))
        Line(3, QStringLiteral("<bookType>") + XmlLabel(TFormError::GetLangCode(type)) + QStringLiteral("</bookType>"));
    else
        Row(Prefix + typeKey, 1);

    Rubrics();
    // The date gets its confirmation row only when it was written.
    if (TTreeNode* date = Required(QStringLiteral("dateUni"), CaptionOf("sbBookYear")))
        E.AddControlRow(QStringLiteral("Дата"), date);
    Required(QStringLiteral("publ"), CaptionOf("sbBookPubl"));
    Required(QStringLiteral("placePubl"), CaptionOf("sbBookPlacePubl"));
    // Kept for the comparison with the last article's pages in Write.
    if (TTreeNode* pages = Required(QStringLiteral("pages"), CaptionOf("sbBookPages")))
        BookPages = pages->Text();

    Authors(Title, 3);
    BookGroups();

    // Volume and series number are optional: a missing one is skipped without a report, and one
    // with data is written and also gets a confirmation row.
    const struct { const char* button; const char* tag; const char* row; } numbers[] = {
        {"sbBookVolume", "volume", "Том"},
        {"sbBookSeries", "series", "Номер серии"},
    };
    for (const auto& n : numbers) {
        TTreeNode* value = TopValue(Title, CaptionOf(n.button));
        if (!HasData(value))
            continue;
        Element(3, QLatin1String(n.tag), value);
        E.AddControlRow(QString::fromUtf8(n.row), value);
    }

    // An empty QString is passed here; the journal writer passes a placeholder element in this
    // position.
    Abstracts(Title, CaptionOf("sbBookAbstract"), 3, QString());
    // Only ISBN is a confirmation row among the title's codes.
    Codes(Title, 3, {{"ISBN", "isbn", true}, {"Код УДК", "udk"}, {"Код ББК", "bbk"}, {"Другие коды", "otherCode"}});
    Keywords(Title, 3, QString());
    References(Title, 3);
    Files(Title, CaptionOf("sbBookFiles"), 3);
}

// The rubrics wrapper opens just before the first rubric that has data. A missing field, or one
// without data, writes nothing and reports nothing.
void BookWriter::Rubrics()
{
    TTreeNode* field = TFormError::FindNode(Title, nullptr, QStringLiteral("Рубрики"));
    bool opened = false;
    for (TTreeNode* rubric = TFormError::GetValueNode(field, nullptr); rubric;
         rubric = TFormError::GetValueNode(field, rubric)) {
        if (!HasData(rubric))
            continue;
        if (!opened)
            Line(3, QStringLiteral("<rubrics>"));
        opened = true;
        // Set again before every rubric: WriteElement clears ValueFlag after each value it writes.
        SetMarkup(bw::mfItalicBold | bw::mfSupSub);
        Element(4, QStringLiteral("rubric"), rubric);
    }
    if (opened)
        Line(3, QStringLiteral("</rubrics>"));
}

// Each group whose text contains the sbBook caption is one language of the book, written as its
// own bookInfo element.
void BookWriter::BookGroups()
{
    const QString key = CaptionOf("sbBook");
    const QList<TTreeNode*> groups = NodesContaining(Title, nullptr, key);
    // The report does not stop the loop below, which then simply runs over no groups.
    if (groups.isEmpty())
        Row(Prefix + key, 1);
    const QString titleKey = CaptionOf("sbBookTitle");
    for (TTreeNode* group : groups) {
        const QString lang = TFormError::GetLangCode(group);
        Line(3, OpenTag(QStringLiteral("bookInfo"), QStringLiteral("lang"), lang));
        // ExactChild, because the title caption is contained in the captions of other fields of
        // the group.
        TTreeNode* title = TFormError::GetValueNode(ExactChild(group, titleKey), nullptr);
        if (HasData(title)) {
            Element(4, QStringLiteral("title"), title);
            E.AddControlRow(key, title);
        } else {
            // The bookInfo element is still written without its title; the row names the group's
            // language and the title field.
            Row(Prefix + key + Lang(lang) + kArrow + titleKey, 1);
        }
        const struct { const char* button; const char* tag; } details[] = {
            {"sbBookTitleAdd", "titleAdd"},   {"sbRepublish", "reedit"},       {"sbBookNote", "note"},
            {"sbBookResponsibility", "resp"}, {"sbBookVolumeName", "volName"}, {"sbBookSeriesName", "serName"},
        };
        // The details are optional: a missing one is neither written nor reported.
        for (const auto& d : details) {
            TTreeNode* value = TFormError::GetValueNode(ExactChild(group, CaptionOf(d.button)), nullptr);
            if (HasData(value))
                Element(4, QLatin1String(d.tag), value);
        }
        Line(3, QStringLiteral("</bookInfo>"));
    }
}

void BookWriter::Authors(TTreeView* tree, int b)
{
    // Book tag names, with an empty QString where the journal writer passes its noauthors element.
    RunWriter::Authors(tree, b, QString(), QStringLiteral("initials"),
                       {{"sbPlaceWork", "orgName", 900}, {"sbEmail", "email", 100}, {"sbAddress", "address", 900},
                        {"sbOtherInfo", "otherInfo", 900}});
}

void BookWriter::Codes(TTreeView* tree, int b, std::initializer_list<Code> codes)
{
    Line(b, QStringLiteral("<codes>"));
    for (const Code& c : codes) {
        const QString key = QString::fromUtf8(c.key);
        TTreeNode* field = TFormError::FindNode(tree, nullptr, key);
        // The confirmation row reads the field's first value again, and only when Optional reports
        // it written.
        if (Optional(b + 1, QLatin1String(c.tag), field, Prefix + key) && c.controlRow)
            E.AddControlRow(key, TFormError::GetValueNode(field, nullptr));
    }
    Line(b, QStringLiteral("</codes>"));
}

// Rows reported here name the place as Prefix plus "Ссылка", so inside an article they carry that
// article's tab text.
void BookWriter::References(TTreeView* tree, int b)
{
    TTreeNode* field = TFormError::FindNode(tree, nullptr, QStringLiteral("Ссылки"));
    bool opened = false;
    for (TTreeNode* reference = TFormError::GetValueNode(field, nullptr); reference;
         reference = TFormError::GetValueNode(field, reference)) {
        if (!HasData(reference))
            continue;
        if (!opened)
            Line(b, QStringLiteral("<references>"));
        opened = true;
        Element(b + 1, QStringLiteral("reference"), reference);
        // LastValueLength holds the measured length of the last value written; a reference longer
        // than 500 gets a row with -500.
        if (E.LastValueLength > 500)
            Row(Prefix + QStringLiteral("Ссылка"), -500);
    }
    if (opened)
        Line(b, QStringLiteral("</references>"));
}

void BookWriter::Files(TTreeView* tree, const QString& key, int b)
{
    // The files wrapper is written even when the field is missing; the field-null test in the loop
    // then skips every type.
    Line(b, QStringLiteral("<files>"));
    TTreeNode* field = TFormError::FindNode(tree, nullptr, key);
    if (!field)
        Row(Prefix + key, 0);
    const struct { const char* item; const char* tag; } kinds[] = {
        {"N_BookFileCover", "cover"},    {"N_BookFileContent", "content"},   {"N_BookFileEBook", "ebook"},
        {"N_BookFileText", "plainText"}, {"N_BookFileFragment", "fragment"},
    };
    // Each child of the field is a file type whose text is a caption of the pmBookFiles popup. A
    // type matching no listed item is skipped, and break writes at most one element per type.
    for (int i = 0; field && i < field->Count(); ++i) {
        TTreeNode* type = field->Item(i);
        // The first value of a type is written whatever it reads: an empty one ("нет данных")
        // gives the empty element.
        TTreeNode* value = TFormError::GetValueNode(type, nullptr);
        if (!value)
            continue;
        for (const auto& k : kinds) {
            if (type->Text() == PopupCaption("pmBookFiles", k.item)) {
                Element(b + 1, QLatin1String(k.tag), value);
                break;
            }
        }
    }
    Line(b, QStringLiteral("</files>"));
}

void BookWriter::Article(int page)
{
    // Set first, so that every row reported for this article names it: with tab text "3", rows
    // start with "Статья 3" and kArrow.
    Page = page;
    Prefix = QStringLiteral("Статья ") + FormTree->PageControl1->tabText(page) + kArrow;
    TTreeView* tree = FormTree->Article(page)->TV_Article;

    Sections(tree, QStringLiteral("section"), QStringLiteral("secTitle"));
    Line(4, QStringLiteral("<article>"));
    ArticlePages(tree);
    TTreeNode* type = TFormError::FindNode(tree, nullptr, CaptionOf("sbArtType"));
    // A missing type is written as ANY and is not reported.
    Line(5, QStringLiteral("<artType>") + (type ? XmlLabel(TFormError::GetLangCode(type)) : QStringLiteral("ANY"))
                + QStringLiteral("</artType>"));
    Authors(tree, 5);
    Titles(tree, QStringLiteral("artTitles"), QStringLiteral("artTitle"));
    Abstracts(tree, CaptionOf("sbAbstract"), 5, QString());
    Codes(tree, 5, {{"Код УДК", "udk"}, {"Код ББК", "bbk"}, {"ГСНТИ", "gsnti"}, {"Другие коды", "otherCode"}});
    Keywords(tree, 5, QString());
    References(tree, 5);
    Files(tree, CaptionOf("sbBookArticleFiles"), 5);
    Line(4, QStringLiteral("</article>"));
}

// Missing pages are reported with 1, and then the article neither enters the duplicate check nor
// replaces ArticlePagesText.
void BookWriter::ArticlePages(TTreeView* tree)
{
    const QString key = CaptionOf("sbArticlePages");
    TTreeNode* value = TopValue(tree, key);
    if (!HasData(value)) {
        Row(Prefix + key, 1);
        return;
    }
    Element(5, QStringLiteral("pages"), value);
    // The angle brackets keep one range from matching inside another: with "<11-5>" seen, "<1-5>"
    // is not found, while bare "1-5" would be.
    const QString item = QLatin1Char('<') + value->Text() + QLatin1Char('>');
    if (SeenPages.contains(item))
        Row(Prefix + key, 2);
    else
        SeenPages += item;
    // Replaced even for a duplicate, so it always holds the last article that had pages.
    ArticlePagesText = value->Text();
}

}  // namespace

void TFormError::WriteBookXml()
{
    // The writer fills the run only after BeginXmlRun succeeds, and FinishXmlRun is reached only
    // on that path.
    XmlRun run;
    // A book run keeps the full-text names of the last journal run: it has none of its own.
    if (!BeginXmlRun(run, QStringLiteral("book"), MakeBookFileStem(), true))
        return;
    BookWriter(*this, run).Write();
    FinishXmlRun(run);
}
