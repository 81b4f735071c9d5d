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

class JournalWriter
{
public:
    JournalWriter(TFormError& error, TFormError::XmlRun& run)
        : E(error), Run(run), Markup(FormMain->PlatformId > 1)
    {
    }

    void Write();

private:
    // One line: indent, open, the converted value, close (value elements), CR LF.
    void Line(int level, const QString& text) { E.WriteElement(level, text, QString(), nullptr); }
    void Element(int level, const QString& tag, TTreeNode* value)
    {
        E.WriteElement(level, QLatin1Char('<') + tag + QLatin1Char('>'), QStringLiteral("</") + tag + QLatin1Char('>'),
                       value);
    }
    void SetMarkup(int flags)
    {
        if (Markup)
            E.ValueFlag = flags;
    }
    void Row(const QString& place, int code) { E.AddError(Page, place, code); }
    // An optional field: written when its value has data; w0 when the field exists
    // without data. Returns whether it was written.
    bool Optional(int level, const QString& tag, TTreeNode* field, const QString& place);

    void OperatorCard();
    void JournalTitles();
    void Issue();
    void Article(int page);
    void Sections(TTreeView* tree);
    void ArticlePageRange(TTreeView* tree);
    void Authors(TTreeView* tree);
    void Author(TTreeView* tree, TTreeNode* author);
    void Titles(TTreeView* tree);
    void Abstracts(TTreeView* tree);
    void Texts(TTreeView* tree);
    void CompileText(const QString& lang, TTreeNode* title, TTreeNode* abstract);
    void Codes(TTreeView* tree);
    void Keywords(TTreeView* tree);
    void References(TTreeView* tree);
    void Files(TTreeView* tree);

    TFormError& E;
    TFormError::XmlRun& Run;
    const bool Markup;
    TTreeView* Title = FormTree->TV_Title;

    // The page being written and its place prefix.
    int Page = 0;
    QString Prefix = QStringLiteral("Титульный лист -> ");

    QString IssuePages;
    QString ArticlePages;           // of the last article that had pages
    QSet<QString> SeenArticlePages;  // page labels of the articles so far

    // Of the current article.
    QString TypeCode;
    TTreeNode* RusTitle = nullptr;
    TTreeNode* OtherTitle = nullptr;
    QString OtherLang;
    TTreeNode* RusAbstract = nullptr;
    TTreeNode* OtherAbstract = nullptr;
};

bool JournalWriter::Optional(int level, const QString& tag, TTreeNode* field, const QString& place)
{
    TTreeNode* value = TFormError::GetValueNode(field, nullptr);
    if (HasData(value)) {
        Element(level, tag, value);
        return true;
    }
    if (field)
        Row(place, 0);
    return false;
}

void JournalWriter::Write()
{
    Line(1, QStringLiteral("<journals>"));
    OperatorCard();
    Line(2, QStringLiteral("<journal>"));
    FormMain->StatusBarMain->SetPanelText(1, QStringLiteral("0"));
    JournalTitles();
    Issue();
    FormMain->ProgressBar1->setValue(1);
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
    const QString place = last > 0
        ? QStringLiteral("Статья ") + FormTree->PageControl1->tabText(last) + kArrow + QStringLiteral("Страницы")
        : QStringLiteral("Титульный лист -> Страницы");
    E.ComparePages(IssuePages, TFormError::LastPage(IssuePages), ArticlePages, TFormError::LastPage(ArticlePages), last,
                   place);
}

void JournalWriter::OperatorCard()
{
    Line(2, QStringLiteral("<opercard>"));
    const QString key = CaptionOf("sbOperator");
    TTreeNode* value = TFormError::GetValueNode(TFormError::FindNode(Title, nullptr, key), nullptr);
    if (HasData(value))
        Element(3, QStringLiteral("operator"), value);
    else
        Row(Prefix + key, 1);
    E.WriteRunCard(Run, 3, QStringLiteral("cntnode"));
    Line(2, QStringLiteral("</opercard>"));
}

void JournalWriter::JournalTitles()
{
    const QString key = CaptionOf("sbJournal");
    const QList<TTreeNode*> groups = NodesContaining(Title, nullptr, key);
    if (groups.isEmpty())
        Row(Prefix + key, 1);
    for (TTreeNode* group : groups) {
        const QString lang = TFormError::GetLangCode(group);
        const QString place = Prefix + key + QStringLiteral(" [") + lang + QStringLiteral("]") + kArrow;
        Line(3, OpenTag(QStringLiteral("journalInfo"), QStringLiteral("lang"), lang));
        const QString titleKey = CaptionOf("sbJournalTitle");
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
    for (const auto& n : numbers) {
        const QString key = CaptionOf(n.button);
        TTreeNode* field = TFormError::FindNode(Title, nullptr, key);
        if (!Optional(4, QLatin1String(n.tag), field, Prefix + key))
            continue;
        numbered = true;
        TTreeNode* value = TFormError::GetValueNode(field, nullptr);
        E.AddControlRow(QString::fromUtf8(n.row), value);
        const QString label = bw::TrimControls(value->Text());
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
        IssuePages = pages->Text();
    } else {
        Row(Prefix + pagesKey, 1);
    }
}

void JournalWriter::Article(int page)
{
    Page = page;
    Prefix = QStringLiteral("Статья ") + FormTree->PageControl1->tabText(page) + kArrow;
    TTreeView* tree = FormTree->Article(page)->TV_Article;
    RusTitle = OtherTitle = RusAbstract = OtherAbstract = nullptr;
    OtherLang.clear();

    Sections(tree);
    Line(4, QStringLiteral("<article>"));
    ArticlePageRange(tree);
    Authors(tree);
    Titles(tree);
    Abstracts(tree);
    const QString typeKey = CaptionOf("sbArtType");
    TTreeNode* type = TFormError::FindNode(tree, nullptr, typeKey);
    TypeCode = TFormError::GetLangCode(type);
    if (!type)
        Row(Prefix + typeKey, 1);
    Line(5, QStringLiteral("<arttype>") + XmlLabel(TypeCode) + QStringLiteral("</arttype>"));
    Texts(tree);
    Codes(tree);
    Keywords(tree);
    References(tree);
    Files(tree);
    Line(4, QStringLiteral("</article>"));
}

void JournalWriter::Sections(TTreeView* tree)
{
    const QString key = CaptionOf("sbSubject");
    bool opened = false;
    for (TTreeNode* section : NodesContaining(tree, nullptr, key)) {
        TTreeNode* value = TFormError::GetValueNode(section, nullptr);
        if (!HasData(value)) {
            Row(Prefix + key, 0);
            continue;
        }
        if (!opened)
            Line(4, QStringLiteral("<jseparate>"));
        opened = true;
        SetMarkup(bw::mfSupSub);
        E.WriteElement(5, OpenTag(QStringLiteral("segtitle"), QStringLiteral("lang"), TFormError::GetLangCode(section)),
                       QStringLiteral("</segtitle>"), value);
        if (E.LastValueLength > 200)
            Row(Prefix + key, 200);
    }
    if (opened)
        Line(4, QStringLiteral("</jseparate>"));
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
    const qsizetype dash = label.indexOf(QLatin1Char('-'));
    const QString first = dash < 0 ? label : label.left(dash);
    const QString last = dash < 0 ? QString() : label.mid(dash + 1);
    Line(5, QStringLiteral("<fpageart>") + XmlLabel(first) + QStringLiteral("</fpageart>"));
    Line(5, QStringLiteral("<lpageart>") + XmlLabel(last) + QStringLiteral("</lpageart>"));
    if (SeenArticlePages.contains(label))
        Row(Prefix + key, 2);
    else
        SeenArticlePages.insert(label);
    ArticlePages = label;
}

void JournalWriter::Authors(TTreeView* tree)
{
    const QList<TTreeNode*> authors = NodesContaining(tree, nullptr, CaptionOf("sbAuthor"));
    if (authors.isEmpty()) {
        Line(5, QStringLiteral("<noauthors></noauthors>"));
        return;
    }
    Line(5, QStringLiteral("<authors>"));
    for (TTreeNode* author : authors)
        Author(tree, author);
    Line(5, QStringLiteral("</authors>"));
}

void JournalWriter::Author(TTreeView* tree, TTreeNode* author)
{
    const QString number = TFormError::GetLangCode(author);
    Line(6, OpenTag(QStringLiteral("author"), QStringLiteral("num"), number));
    const bool correspondent = TFormError::FindNode(tree, author, CaptionOf("sbCorrespondent")) != nullptr;
    Line(7, correspondent ? QStringLiteral("<correspondent>1</correspondent>")
                          : QStringLiteral("<correspondent>0</correspondent>"));

    const QString authorPlace = Prefix + CaptionOf("sbAuthor") + QStringLiteral(" [") + number + QStringLiteral("]")
        + kArrow + QStringLiteral("Транслитерация");
    // Every language of the author, also one that the correspondent flag sorts apart
    // from the others.
    for (TTreeNode* language : NodesContaining(tree, author, QStringLiteral("Транслитерация"))) {
        const QString lang = TFormError::GetLangCode(language);
        const QString place = authorPlace + QStringLiteral(" [") + lang + QStringLiteral("]");
        Line(7, OpenTag(QStringLiteral("individInfo"), QStringLiteral("lang"), lang));
        auto field = [&](const char* button) { return TFormError::FindNode(tree, language, CaptionOf(button)); };

        const QString surnameKey = CaptionOf("sbSurname");
        TTreeNode* surname = TFormError::GetValueNode(field("sbSurname"), nullptr);
        int surnameLength = 0;
        if (HasData(surname)) {
            Element(8, QStringLiteral("surname"), surname);
            surnameLength = E.LastValueLength;
        } else {
            Row(place + kArrow + surnameKey, 0);
        }
        int initialsLength = 0;
        if (Optional(8, QStringLiteral("fname"), field("sbInitials"), place + kArrow + CaptionOf("sbInitials")))
            initialsLength = E.LastValueLength;
        if (surnameLength > 0 && initialsLength <= 0)
            Row(place, -2);

        const struct { const char* button; const char* tag; int limit; } details[] = {
            {"sbAddress", "auadr", 900},
            {"sbEmail", "auemail", 100},
            {"sbPlaceWork", "auwork", 900},
            {"sbOtherInfo", "auinf", 900},
        };
        for (const auto& d : details) {
            const QString detailPlace = place + kArrow + CaptionOf(d.button);
            if (Optional(8, QLatin1String(d.tag), field(d.button), detailPlace) && E.LastValueLength > d.limit)
                Row(detailPlace, d.limit);
        }
        Line(7, QStringLiteral("</individInfo>"));
    }
    Line(6, QStringLiteral("</author>"));
}

void JournalWriter::Titles(TTreeView* tree)
{
    const QString key = CaptionOf("sbArtTitle");
    const QList<TTreeNode*> titles = NodesContaining(tree, nullptr, key);
    if (titles.isEmpty())
        Row(Prefix + key, 1);
    Line(5, QStringLiteral("<arttitles>"));
    for (TTreeNode* title : titles) {
        const QString lang = TFormError::GetLangCode(title);
        TTreeNode* value = TFormError::GetValueNode(title, nullptr);
        if (!HasData(value)) {
            Row(Prefix + key + QStringLiteral(" [") + lang + QStringLiteral("]"), 1);
            continue;
        }
        SetMarkup(bw::mfItalicBold | bw::mfSupSub);
        E.WriteElement(6, OpenTag(QStringLiteral("arttitle"), QStringLiteral("lang"), lang), QStringLiteral("</arttitle>"),
                       value);
        if (lang == QLatin1String("RUS")) {
            RusTitle = value;
        } else {
            OtherTitle = value;
            OtherLang = lang;
        }
    }
    Line(5, QStringLiteral("</arttitles>"));
}

void JournalWriter::Abstracts(TTreeView* tree)
{
    const QString key = CaptionOf("sbAbstract");
    bool opened = false;
    for (TTreeNode* abstract : NodesContaining(tree, nullptr, key)) {
        const QString lang = TFormError::GetLangCode(abstract);
        TTreeNode* value = TFormError::GetValueNode(abstract, nullptr);
        if (!HasData(value)) {
            Row(Prefix + key + QStringLiteral(" [") + lang + QStringLiteral("]"), 0);
            continue;
        }
        if (!opened)
            Line(5, QStringLiteral("<abstracts>"));
        opened = true;
        SetMarkup(bw::mfItalicBold | bw::mfSupSub);
        E.WriteElement(6, OpenTag(QStringLiteral("abstract"), QStringLiteral("lang"), lang), QStringLiteral("</abstract>"),
                       value);
        if (lang == QLatin1String("RUS"))
            RusAbstract = value;
        else
            OtherAbstract = value;
    }
    Line(5, opened ? QStringLiteral("</abstracts>") : QStringLiteral("<noabstracts></noabstracts>"));
}

void JournalWriter::Texts(TTreeView* tree)
{
    const QString key = CaptionOf("sbArtText");
    auto textTag = [this](const QString& lang) {
        return QStringLiteral("<text lang=\"") + XmlLabel(lang, true) + QStringLiteral("\" arttype=\"")
            + XmlLabel(TypeCode, true) + QStringLiteral("\">");
    };
    bool written = false;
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
        Row(Prefix + key + QStringLiteral(" [") + lang + QStringLiteral("]"), 0);
    }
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
    E.WriteElement(5, QStringLiteral("<text lang=\"") + XmlLabel(lang, true) + QStringLiteral("\" arttype=\"")
                          + XmlLabel(TypeCode, true) + QStringLiteral("\">"),
                   QString(), title);
    if (abstract) {
        SetMarkup(bw::mfItalicBold | bw::mfSupSub);
        E.WriteElement(5, QStringLiteral(" "), QString(), abstract);
    }
    Line(5, QStringLiteral("</text>"));
    Row(Prefix + CaptionOf("sbArtText") + QStringLiteral(" [") + lang + QStringLiteral("]"), -3);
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
    for (const auto& c : codes) {
        const QString caption = QString::fromUtf8(c.caption);
        Optional(5, QLatin1String(c.tag), TFormError::FindNode(tree, nullptr, caption), Prefix + caption);
    }
}

void JournalWriter::Keywords(TTreeView* tree)
{
    const QString key = QStringLiteral("Ключевые слова");
    bool opened = false;
    for (TTreeNode* group : NodesContaining(tree, nullptr, key)) {
        const QString lang = TFormError::GetLangCode(group);
        bool groupOpened = false;
        for (TTreeNode* keyword = TFormError::GetValueNode(group, nullptr); keyword;
             keyword = TFormError::GetValueNode(group, keyword)) {
            if (!HasData(keyword))
                continue;
            if (!opened)
                Line(5, QStringLiteral("<keywords>"));
            opened = true;
            if (!groupOpened)
                Line(6, OpenTag(QStringLiteral("kwdGroup"), QStringLiteral("lang"), lang));
            groupOpened = true;
            SetMarkup(bw::mfItalicBold | bw::mfSupSub);
            Element(7, QStringLiteral("keyword"), keyword);
            if (E.LastValueLength > 100)
                Row(Prefix + QStringLiteral("Ключевое слово"), -100);
        }
        if (groupOpened)
            Line(6, QStringLiteral("</kwdGroup>"));
        else
            Row(Prefix + key + QStringLiteral(" [") + lang + QStringLiteral("]"), 0);
    }
    Line(5, opened ? QStringLiteral("</keywords>") : QStringLiteral("<nokeywords></nokeywords>"));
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
    Line(5, QStringLiteral("<nobiblist></nobiblist>"));
    if (field)
        Row(Prefix + key, 0);
}

void JournalWriter::Files(TTreeView* tree)
{
    const QString key = CaptionOf("sbFiles");
    TTreeNode* field = TFormError::FindNode(tree, nullptr, key);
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
        const QString name = bw::ValuePlainText(data ? QByteArrayView(data->Content) : QByteArrayView());
        const auto place = std::lower_bound(E.FileNames.begin(), E.FileNames.end(), name, [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        if (place != E.FileNames.end() && place->compare(name, Qt::CaseInsensitive) == 0)
            ++E.DuplicateCount;
        else
            E.FileNames.insert(place, name);  // the list stays sorted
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
    if (!BeginXmlRun(run, QStringLiteral("journal"), MakeJournalFileStem(0), false))
        return;
    JournalWriter(*this, run).Write();
    FinishXmlRun(run);
}
