// The delivery file of a journal issue: the title record and every article, element by
// element in document order, each field checked at the moment it is written.
#include "export/UnitError.h"

#include "export/XmlWriterCommon.h"
#include "export/core/WriterText.h"
#include "marking/core/FieldCatalogue.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"

#include <algorithm>

namespace {

using bw::catalogue::CaptionOf;

using namespace bw::xmlwriter;

// Writes the journal XML through the shared RunWriter. The issue element is opened by Issue and
// closed by Write after all articles; the fields after the page state hold the current article's
// titles and abstracts, from which Texts compiles a text when there is none.
class JournalWriter : public RunWriter
{
public:
    JournalWriter(TFormError& error, TFormError::XmlRun& run)
        : RunWriter(error, run)
    {
    }

    void Write();

private:
    void JournalTitles();
    void Issue();
    void Article(int page);
    void ArticlePageRange(TTreeView* tree);
    void Texts(TTreeView* tree);
    void CompileText(const QString& lang, TTreeNode* title, TTreeNode* abstract);
    void Codes(TTreeView* tree);
    void References(TTreeView* tree);
    void Files(TTreeView* tree);

    QString IssuePages;
    QString ArticlePages;           // of the last article that had pages
    // Exact page labels of earlier articles, used to report a page range given twice.
    QSet<QString> SeenArticlePages;  // page labels of the articles so far

    // Of the current article.
    QString TypeCode;
    // Reset by Article for each article, so a compiled text never takes a previous article's title
    // or abstract.
    TTreeNode* RusTitle = nullptr;
    TTreeNode* OtherTitle = nullptr;
    QString OtherLang;
    TTreeNode* RusAbstract = nullptr;
    TTreeNode* OtherAbstract = nullptr;
};

void JournalWriter::Write()
{
    Line(1, QStringLiteral("<journals>"));
    OperatorCard(2, QStringLiteral("opercard"), QStringLiteral("cntnode"));
    Line(2, QStringLiteral("<journal>"));
    FormMain->StatusBarMain->SetPanelText(1, QStringLiteral("0"));
    JournalTitles();
    Issue();
    FormMain->ProgressBar1->setValue(1);
    // ArticleCount is read again on each pass.
    for (int page = 1; page <= FormTree->ArticleCount(); ++page) {
        FormMain->StatusBarMain->SetPanelText(1, QString::number(page));
        FormMain->StatusBarMain->repaint();
        Article(page);
        FormMain->ProgressBar1->setValue(FormMain->ProgressBar1->value() + 1);
    }
    Line(3, QStringLiteral("</issue>"));
    Line(2, QStringLiteral("</journal>"));
    Line(1, QStringLiteral("</journals>"));

    // A last article of one page ends on that page.
    const int last = FormTree->ArticleCount();
    // Unlike the book writer, the pages are compared even with no articles; the place then names
    // the title sheet.
    const QString place = last > 0
        ? QStringLiteral("Статья ") + FormTree->PageControl1->tabText(last) + kArrow + QStringLiteral("Страницы")
        : QStringLiteral("Титульный лист -> Страницы");
    E.ComparePages(IssuePages, TFormError::LastPage(IssuePages), ArticlePages, TFormError::LastPage(ArticlePages), last,
                   place);
}

void JournalWriter::JournalTitles()
{
    const QString key = CaptionOf("sbJournal");
    // Each group whose text contains the sbJournal caption gives one journalInfo element for its
    // language.
    const QList<TTreeNode*> groups = NodesContaining(Title, nullptr, key);
    if (groups.isEmpty())
        Row(Prefix + key, 1);
    for (TTreeNode* group : groups) {
        const QString lang = TFormError::GetLangCode(group);
        const QString place = Prefix + key + Lang(lang) + kArrow;
        Line(3, OpenTag(QStringLiteral("journalInfo"), QStringLiteral("lang"), lang));
        const QString titleKey = CaptionOf("sbJournalTitle");
        // FindNode inside the group matches by substring, not exactly as in the book writer.
        TTreeNode* title = TFormError::GetValueNode(TFormError::FindNode(Title, group, titleKey), nullptr);
        if (HasData(title)) {
            Element(4, QStringLiteral("jrntitle"), title);
            E.AddControlRow(QStringLiteral("Журнал"), title);
        } else {
            Row(place + titleKey, 1);
        }
        const struct { const char* button; const char* tag; } fields[] = {
            {"sbJournalAbbrev", "jrntitlevar"},
            {"sbJournalPubl", "publ"},
            {"sbJournalPlacePubl", "placepubl"},
            {"sbJournalAddress", "loc"},
        };
        for (const auto& f : fields) {
            const QString caption = CaptionOf(f.button);
            Optional(4, QLatin1String(f.tag), TFormError::FindNode(Title, group, caption), place + caption);
        }
        Line(3, QStringLiteral("</journalInfo>"));
    }
}

void JournalWriter::Issue()
{
    Line(3, QStringLiteral("<issue>"));

    const QString issnKey = CaptionOf("sbISSN");
    TTreeNode* issn = TFormError::GetValueNode(TFormError::FindNode(Title, nullptr, issnKey), nullptr);
    if (HasData(issn)) {
        const QString label = issn->Text();
        // A label starting with "9999" gives an empty issn. Otherwise its first eight characters
        // are hyphenated: "12345678" gives "1234-5678", and "123" gives "123-". The full label is
        // always written as jrncode as well.
        if (label.left(4) == QLatin1String("9999"))
            Line(4, QStringLiteral("<issn></issn>"));
        else
            Line(4, QStringLiteral("<issn>") + XmlLabel(label.left(4) + QLatin1Char('-') + label.mid(4, 4))
                        + QStringLiteral("</issn>"));
        Element(4, QStringLiteral("jrncode"), issn);
    } else {
        Row(Prefix + issnKey, 1);
    }

    // Volume and issue number: plain numbers only.
    bool numbered = false;
    const struct { const char* button; const char* tag; const char* row; } numbers[] = {
        {"sbVolume", "jvolUni", "Том"},
        {"sbIssue", "jnumUni", "Номер"},
    };
    // Either number written sets numbered; only when neither is written is the pair reported with
    // 1.
    for (const auto& n : numbers) {
        const QString key = CaptionOf(n.button);
        TTreeNode* field = TFormError::FindNode(Title, nullptr, key);
        if (!Optional(4, QLatin1String(n.tag), field, Prefix + key))
            continue;
        numbered = true;
        TTreeNode* value = TFormError::GetValueNode(field, nullptr);
        E.AddControlRow(QString::fromUtf8(n.row), value);
        const QString label = bw::TrimControls(value->Text());
        // Any space or one of "№()/_+&#" in the label reports the field once with 3, so "12 (3)"
        // is reported while "12" is not.
        for (QChar c : QStringView(u" №()/_+&#")) {
            if (label.contains(c)) {
                Row(Prefix + key, 3);
                break;
            }
        }
    }
    if (!numbered)
        Row(Prefix + QStringLiteral("(Том и/или Выпуск)"), 1);

    const struct { const char* button; const char* tag; } details[] = {
        {"sbPart", "jpartUni"},
        {"sbIssueTitle", "istitle"},
    };
    for (const auto& d : details) {
        const QString key = CaptionOf(d.button);
        Optional(4, QLatin1String(d.tag), TFormError::FindNode(Title, nullptr, key), Prefix + key);
    }

    const QString dateKey = CaptionOf("sbDateUni");
    TTreeNode* dateField = TFormError::FindNode(Title, nullptr, dateKey);
    // The current key is tried first; a report for a missing date always names the current key.
    if (!dateField)
        dateField = TFormError::FindNode(Title, nullptr, QStringLiteral("Дата выпуска"));  // the older key
    TTreeNode* date = TFormError::GetValueNode(dateField, nullptr);
    if (HasData(date)) {
        Element(4, QStringLiteral("jdateUni"), date);
        E.AddControlRow(QStringLiteral("Дата"), date);
    } else {
        Row(Prefix + dateKey, 1);
    }

    const QString pagesKey = CaptionOf("sbJournalPages");
    TTreeNode* pages = TFormError::GetValueNode(TFormError::FindNode(Title, nullptr, pagesKey), nullptr);
    if (HasData(pages)) {
        Element(4, QStringLiteral("pages"), pages);
        // Kept for the comparison in Write.
        IssuePages = pages->Text();
    } else {
        Row(Prefix + pagesKey, 1);
    }
}

void JournalWriter::Article(int page)
{
    // Set first, so every row reported for this article names it by its tab text.
    Page = page;
    Prefix = QStringLiteral("Статья ") + FormTree->PageControl1->tabText(page) + kArrow;
    TTreeView* tree = FormTree->Article(page)->TV_Article;
    RusTitle = OtherTitle = RusAbstract = OtherAbstract = nullptr;
    OtherLang.clear();

    Sections(tree, QStringLiteral("jseparate"), QStringLiteral("segtitle"));
    Line(4, QStringLiteral("<article>"));
    ArticlePageRange(tree);
    Authors(tree, 5, QStringLiteral("<noauthors></noauthors>"), QStringLiteral("fname"),
            {{"sbAddress", "auadr", 900}, {"sbEmail", "auemail", 100}, {"sbPlaceWork", "auwork", 900},
             {"sbOtherInfo", "auinf", 900}});
    // The text compiled when there is none comes from the Russian title and abstract,
    // else from those of the other language.
    for (const auto& [lang, value] : Titles(tree, QStringLiteral("arttitles"), QStringLiteral("arttitle"))) {
        // Titles gives one pair per language. With several non-Russian titles the last one is
        // kept, together with its language.
        if (lang == QLatin1String("RUS")) {
            RusTitle = value;
        } else {
            OtherTitle = value;
            OtherLang = lang;
        }
    }
    for (const auto& [lang, value] :
         Abstracts(tree, CaptionOf("sbAbstract"), 5, QStringLiteral("<noabstracts></noabstracts>"))) {
        if (lang == QLatin1String("RUS"))
            RusAbstract = value;
        else
            OtherAbstract = value;
    }
    const QString typeKey = CaptionOf("sbArtType");
    TTreeNode* type = TFormError::FindNode(tree, nullptr, typeKey);
    TypeCode = TFormError::GetLangCode(type);
    if (!type)
        Row(Prefix + typeKey, 1);
    // Written even when the type is missing, and TypeCode is then empty; every text element of the
    // article also carries TypeCode.
    Line(5, QStringLiteral("<arttype>") + XmlLabel(TypeCode) + QStringLiteral("</arttype>"));
    Texts(tree);
    Codes(tree);
    Keywords(tree, 5, QStringLiteral("<nokeywords></nokeywords>"));
    References(tree);
    Files(tree);
    Line(4, QStringLiteral("</article>"));
}

void JournalWriter::ArticlePageRange(TTreeView* tree)
{
    const QString key = CaptionOf("sbArticlePages");
    TTreeNode* value = TFormError::GetValueNode(TFormError::FindNode(tree, nullptr, key), nullptr);
    if (!HasData(value)) {
        Row(Prefix + key, 1);
        return;
    }
    const QString label = value->Text();
    // Split at the first dash: "15-27" gives fpageart 15 and lpageart 27; "15" gives an empty
    // lpageart.
    const qsizetype dash = label.indexOf(QLatin1Char('-'));
    const QString first = dash < 0 ? label : label.left(dash);
    const QString last = dash < 0 ? QString() : label.mid(dash + 1);
    Line(5, QStringLiteral("<fpageart>") + XmlLabel(first) + QStringLiteral("</fpageart>"));
    Line(5, QStringLiteral("<lpageart>") + XmlLabel(last) + QStringLiteral("</lpageart>"));
    // The labels are compared exactly; a repeat is reported with 2.
    if (SeenArticlePages.contains(label))
        Row(Prefix + key, 2);
    else
        SeenArticlePages.insert(label);
    ArticlePages = label;
}

void JournalWriter::Texts(TTreeView* tree)
{
    const QString key = CaptionOf("sbArtText");
    auto textTag = [this](const QString& lang) {
        return QStringLiteral("<text lang=\"") + XmlLabel(lang, true) + QStringLiteral("\" arttype=\"")
            + XmlLabel(TypeCode, true) + QStringLiteral("\">");
    };
    bool written = false;
    // Text nodes are matched by substring, one per language. A node whose value has data is
    // written under its own language. A node whose value exists without data gets an empty text
    // element under RUS. Either way, a node without written text is reported with 0 and its
    // language.
    for (TTreeNode* text : NodesContaining(tree, nullptr, key)) {
        const QString lang = TFormError::GetLangCode(text);
        TTreeNode* value = TFormError::GetValueNode(text, nullptr);
        if (HasData(value)) {
            E.WriteElement(5, textTag(lang), QStringLiteral("</text>"), value);
            written = true;
            continue;
        }
        if (value)
            Line(5, textTag(QStringLiteral("RUS")) + QStringLiteral("</text>"));
        Row(Prefix + key + Lang(lang), 0);
    }
    // Only when no text was written is one compiled, from the Russian title if any, else from the
    // title of the other language.
    if (written)
        return;
    // No text: one is compiled from the title and the abstract.
    if (RusTitle)
        CompileText(QStringLiteral("RUS"), RusTitle, RusAbstract);
    else if (OtherTitle)
        CompileText(OtherLang, OtherTitle, OtherAbstract);
}

void JournalWriter::CompileText(const QString& lang, TTreeNode* title, TTreeNode* abstract)
{
    // Each value keeps its own line break, so an empty line follows it.
    SetMarkup(bw::mfItalicBold | bw::mfSupSub);
    // No close text is passed, so the title keeps its final line break and the abstract starts on
    // a new line.
    E.WriteElement(5, QStringLiteral("<text lang=\"") + XmlLabel(lang, true) + QStringLiteral("\" arttype=\"")
                          + XmlLabel(TypeCode, true) + QStringLiteral("\">"),
                   QString(), title);
    if (abstract) {
        SetMarkup(bw::mfItalicBold | bw::mfSupSub);
        // The abstract is opened by one space at the indentation of level 5, since the open text
        // is not empty.
        E.WriteElement(5, QStringLiteral(" "), QString(), abstract);
    }
    Line(5, QStringLiteral("</text>"));
    // The compiled text is always reported with -3 under the language it was written with.
    Row(Prefix + CaptionOf("sbArtText") + Lang(lang), -3);
}

void JournalWriter::Codes(TTreeView* tree)
{
    // Captions of the items of the code menu; "Другие коды" without its trailing blanks.
    const struct { const char* caption; const char* tag; } codes[] = {
        {"Код УДК", "udk"},
        {"Код ББК", "bbk"},
        {"ГСНТИ", "gsnti"},
        {"Другие коды", "anycode"},
    };
    // Unlike the book writer, the codes have no wrapper element here.
    for (const auto& c : codes) {
        const QString caption = QString::fromUtf8(c.caption);
        Optional(5, QLatin1String(c.tag), TFormError::FindNode(tree, nullptr, caption), Prefix + caption);
    }
}

void JournalWriter::References(TTreeView* tree)
{
    const QString key = QStringLiteral("Ссылки");
    TTreeNode* field = TFormError::FindNode(tree, nullptr, key);
    bool opened = false;
    for (TTreeNode* reference = TFormError::GetValueNode(field, nullptr); reference;
         reference = TFormError::GetValueNode(field, reference)) {
        if (!HasData(reference))
            continue;
        if (!opened)
            Line(5, QStringLiteral("<biblist>"));
        opened = true;
        // Without a close text the value keeps its line break: an empty line follows.
        E.WriteElement(7, QStringLiteral("<blistpart>"), QString(), reference);
        if (E.LastValueLength > 500)
            Row(Prefix + QStringLiteral("Ссылка"), -500);
        Line(7, QStringLiteral("</blistpart>"));
    }
    if (opened) {
        Line(5, QStringLiteral("</biblist>"));
        return;
    }
    // With no reference written, the placeholder element is always written, but only a field that
    // exists without data is also reported with 0.
    Line(5, QStringLiteral("<nobiblist></nobiblist>"));
    if (field)
        Row(Prefix + key, 0);
}

void JournalWriter::Files(TTreeView* tree)
{
    const QString key = CaptionOf("sbFiles");
    TTreeNode* field = TFormError::FindNode(tree, nullptr, key);
    // A missing field is reported with 0 and gives no file elements.
    if (!field) {
        Row(Prefix + key, 0);
        return;
    }
    for (int i = 0; i < field->Count(); ++i) {
        TTreeNode* type = field->Item(i);
        TTreeNode* value = TFormError::GetValueNode(type, nullptr);
        if (!HasData(value))
            continue;
        // The same full text named twice, in any article and under any type.
        const TMyData* data = value->Data();
        // The plain text of the value is the file name, checked against the names of every article
        // so far.
        const QString name = bw::ValuePlainText(data ? QByteArrayView(data->Content) : QByteArrayView());
        // E.FileNames is kept sorted without regard to case, so lower_bound finds the one place
        // where an equal name could be: after "A.pdf", "a.PDF" adds one to DuplicateCount and is
        // not inserted.
        const auto place = std::lower_bound(E.FileNames.begin(), E.FileNames.end(), name, [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        if (place != E.FileNames.end() && place->compare(name, Qt::CaseInsensitive) == 0)
            ++E.DuplicateCount;
        else
            E.FileNames.insert(place, name);  // the list stays sorted
        // Only PDF, HTM, HTML and URL types are written; the name of any other type is still
        // counted.
        const QString kind = type->Text();
        if (kind == QLatin1String("PDF"))
            Element(6, QStringLiteral("fpdf"), value);
        else if (kind == QLatin1String("HTM") || kind == QLatin1String("HTML"))
            Element(6, QStringLiteral("fhtml"), value);
        else if (kind == QLatin1String("URL"))
            Element(6, QStringLiteral("furl"), value);
    }
}

}  // namespace

void TFormError::WriteJournalXml()
{
    XmlRun run;
    // 0 passes false as strict to JournalFileStem; a failed start writes nothing.
    if (!BeginXmlRun(run, QStringLiteral("journal"), MakeJournalFileStem(0), false))
        return;
    JournalWriter(*this, run).Write();
    FinishXmlRun(run);
}
