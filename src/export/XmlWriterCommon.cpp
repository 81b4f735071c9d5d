// The elements the journal and book delivery files write alike.
#include "export/XmlWriterCommon.h"

#include "marking/core/FieldCatalogue.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"

namespace bw::xmlwriter {

using bw::catalogue::CaptionOf;

// The writer holds references to the error form and the run, so both must outlive it. Markup is
// fixed here from the platform id (above 1), and SetMarkup sets value flags only when it is on.
// Title is the title-page tree that OperatorCard searches.
RunWriter::RunWriter(TFormError& error, TFormError::XmlRun& run)
    : E(error), Run(run), Markup(FormMain->PlatformId > 1), Title(FormTree->TV_Title)
{
}

bool RunWriter::Optional(int level, const QString& tag, TTreeNode* field, const QString& place)
{
    TTreeNode* value = TFormError::GetValueNode(field, nullptr);
    if (HasData(value)) {
        Element(level, tag, value);
        return true;
    }
    // A null field reports nothing. Only a field that exists without data is reported, with code
    // 0.
    if (field)
        Row(place, 0);
    return false;
}

void RunWriter::OperatorCard(int level, const QString& tag, const QString& countTag)
{
    Line(level, QLatin1Char('<') + tag + QLatin1Char('>'));
    // The operator is always looked up in the title-page tree, whatever tree the caller writes.
    // When it is missing or empty, code 1 is reported, and the rest of the card is still written.
    const QString key = CaptionOf("sbOperator");
    TTreeNode* value = TFormError::GetValueNode(TFormError::FindNode(Title, nullptr, key), nullptr);
    if (HasData(value))
        Element(level + 1, QStringLiteral("operator"), value);
    else
        Row(Prefix + key, 1);
    // WriteRunCard takes the time and computes the control sum now, so the card's date and sum
    // describe the moment this element is written.
    E.WriteRunCard(Run, level + 1, countTag);
    Line(level, QStringLiteral("</") + tag + QLatin1Char('>'));
}

void RunWriter::Sections(TTreeView* tree, const QString& groupTag, const QString& titleTag)
{
    const QString key = CaptionOf("sbSubject");
    // The group opens only at the first section with data, so empty sections never leave an empty
    // group. The levels 4 and 5 are fixed rather than given by the caller.
    bool opened = false;
    for (TTreeNode* section : NodesContaining(tree, nullptr, key)) {
        TTreeNode* value = TFormError::GetValueNode(section, nullptr);
        if (!HasData(value)) {
            Row(Prefix + key, 0);
            continue;
        }
        if (!opened)
            Line(4, QLatin1Char('<') + groupTag + QLatin1Char('>'));
        opened = true;
        SetMarkup(bw::mfSupSub);
        E.WriteElement(5, OpenTag(titleTag, QStringLiteral("lang"), TFormError::GetLangCode(section)),
                       QStringLiteral("</") + titleTag + QLatin1Char('>'), value);
        // LastValueLength is the converted size of the value just written. A longer title stays in
        // the file and is also reported with code 200.
        if (E.LastValueLength > 200)
            Row(Prefix + key, 200);
    }
    if (opened)
        Line(4, QStringLiteral("</") + groupTag + QLatin1Char('>'));
}

void RunWriter::Authors(TTreeView* tree, int b, const QString& noneLine, const QString& initialsTag,
                        std::initializer_list<AuthorField> details)
{
    const QList<TTreeNode*> authors = NodesContaining(tree, nullptr, CaptionOf("sbAuthor"));
    if (authors.isEmpty()) {
        // An empty noneLine writes nothing when the tree has no author. Otherwise it stands where
        // the authors element would.
        if (!noneLine.isEmpty())
            Line(b, noneLine);
        return;
    }
    Line(b, QStringLiteral("<authors>"));
    for (TTreeNode* author : authors)
        Author(tree, author, b, initialsTag, details);
    Line(b, QStringLiteral("</authors>"));
}

void RunWriter::Author(TTreeView* tree, TTreeNode* author, int b, const QString& initialsTag,
                       std::initializer_list<AuthorField> details)
{
    // The author's language code serves as its number, both in the num attribute and in the places
    // of its rows.
    const QString number = TFormError::GetLangCode(author);
    Line(b + 1, OpenTag(QStringLiteral("author"), QStringLiteral("num"), number));
    // The flag depends only on whether a correspondent node exists under the author, not on its
    // value.
    const bool correspondent = TFormError::FindNode(tree, author, CaptionOf("sbCorrespondent")) != nullptr;
    Line(b + 2, correspondent ? QStringLiteral("<correspondent>1</correspondent>")
                              : QStringLiteral("<correspondent>0</correspondent>"));

    const QString authorPlace =
        Prefix + CaptionOf("sbAuthor") + Lang(number) + kArrow + QStringLiteral("Транслитерация");
    // Every language of the author, also one that the correspondent flag sorts apart
    // from the others.
    for (TTreeNode* language : NodesContaining(tree, author, QStringLiteral("Транслитерация"))) {
        const QString lang = TFormError::GetLangCode(language);
        const QString place = authorPlace + Lang(lang);
        Line(b + 2, OpenTag(QStringLiteral("individInfo"), QStringLiteral("lang"), lang));

        // A field written when its value has data; w0 when it has none (the surname
        // is expected in every language, the others only once marked). Returns the
        // converted size, 0 when nothing was written.
        auto detail = [&](const char* button, const QString& tag, bool expected) {
            TTreeNode* node = TFormError::FindNode(tree, language, CaptionOf(button));
            TTreeNode* value = TFormError::GetValueNode(node, nullptr);
            if (HasData(value)) {
                Element(b + 3, tag, value);
                return E.LastValueLength;
            }
            if (expected || node)
                Row(place + kArrow + CaptionOf(button), 0);
            return 0;
        };
        // Both sizes are kept for the check below. A detail that was not written gives 0, so
        // initials <= 0 covers both an absent node and an empty one. The title page (Page 0) is
        // never checked this way.
        const int surname = detail("sbSurname", QStringLiteral("surname"), true);
        const int initials = detail("sbInitials", initialsTag, false);
        // An article's author named without initials.
        if (Page > 0 && surname > 0 && initials <= 0)
            Row(place, -2);
        // The size is compared only after writing, so an over-long detail stays in the file and is
        // reported with its limit as the code. For example, with limit 255 a detail of 300
        // converted characters gives a row with code 255. An absent detail returns 0 and is never
        // flagged.
        for (const AuthorField& d : details) {
            if (detail(d.button, QLatin1String(d.tag), false) > d.limit)
                Row(place + kArrow + CaptionOf(d.button), d.limit);
        }
        Line(b + 2, QStringLiteral("</individInfo>"));
    }
    Line(b + 1, QStringLiteral("</author>"));
}

LangValues RunWriter::Titles(TTreeView* tree, const QString& groupTag, const QString& titleTag)
{
    const QString key = CaptionOf("sbArtTitle");
    const QList<TTreeNode*> titles = NodesContaining(tree, nullptr, key);
    // Unlike Sections and Abstracts, the group below is always written, even with no title at all.
    // A missing title key and each title without data are reported with code 1, because a title is
    // required.
    if (titles.isEmpty())
        Row(Prefix + key, 1);
    LangValues written;
    Line(5, QLatin1Char('<') + groupTag + QLatin1Char('>'));
    for (TTreeNode* title : titles) {
        const QString lang = TFormError::GetLangCode(title);
        TTreeNode* value = TFormError::GetValueNode(title, nullptr);
        if (!HasData(value)) {
            Row(Prefix + key + Lang(lang), 1);
            continue;
        }
        // Titles allow italic and bold besides superscript and subscript, while Sections allow
        // only the latter.
        SetMarkup(bw::mfItalicBold | bw::mfSupSub);
        E.WriteElement(6, OpenTag(titleTag, QStringLiteral("lang"), lang), QStringLiteral("</") + titleTag + QLatin1Char('>'),
                       value);
        // The language and value of each title written are returned in tree order, so the caller
        // can reuse them.
        written.append({lang, value});
    }
    Line(5, QStringLiteral("</") + groupTag + QLatin1Char('>'));
    return written;
}

LangValues RunWriter::Abstracts(TTreeView* tree, const QString& key, int b, const QString& noneLine)
{
    LangValues written;
    for (TTreeNode* abstract : NodesContaining(tree, nullptr, key)) {
        const QString lang = TFormError::GetLangCode(abstract);
        TTreeNode* value = TFormError::GetValueNode(abstract, nullptr);
        if (!HasData(value)) {
            // Abstracts are optional, so an empty one is reported with code 0 instead of the 1
            // used for titles.
            Row(Prefix + key + Lang(lang), 0);
            continue;
        }
        if (written.isEmpty())
            Line(b, QStringLiteral("<abstracts>"));
        SetMarkup(bw::mfItalicBold | bw::mfSupSub);
        E.WriteElement(b + 1, OpenTag(QStringLiteral("abstract"), QStringLiteral("lang"), lang),
                       QStringLiteral("</abstract>"), value);
        written.append({lang, value});
    }
    if (!written.isEmpty())
        Line(b, QStringLiteral("</abstracts>"));
    else if (!noneLine.isEmpty())
        Line(b, noneLine);
    return written;
}

void RunWriter::Keywords(TTreeView* tree, int b, const QString& noneLine)
{
    const QString key = QStringLiteral("Ключевые слова");
    bool opened = false;
    for (TTreeNode* group : NodesContaining(tree, nullptr, key)) {
        const QString lang = TFormError::GetLangCode(group);
        bool groupOpened = false;
        // A group's keywords are its successive value nodes. GetValueNode(group, keyword) steps
        // past keyword, and the loop ends when it gives null.
        for (TTreeNode* keyword = TFormError::GetValueNode(group, nullptr); keyword;
             keyword = TFormError::GetValueNode(group, keyword)) {
            if (!HasData(keyword))
                continue;
            if (!opened)
                Line(b, QStringLiteral("<keywords>"));
            opened = true;
            if (!groupOpened)
                Line(b + 1, OpenTag(QStringLiteral("kwdGroup"), QStringLiteral("lang"), lang));
            groupOpened = true;
            SetMarkup(bw::mfItalicBold | bw::mfSupSub);
            Element(b + 2, QStringLiteral("keyword"), keyword);
            if (E.LastValueLength > 100)
                Row(Prefix + QStringLiteral("Ключевое слово"), -100);
        }
        if (groupOpened)
            Line(b + 1, QStringLiteral("</kwdGroup>"));
        else
            Row(Prefix + key + Lang(lang), 0);
    }
    if (opened)
        Line(b, QStringLiteral("</keywords>"));
    else if (!noneLine.isEmpty())
        Line(b, noneLine);
}

}  // namespace bw::xmlwriter
