// Helpers of the XML writers and previews: finding nodes by the captions of the field
// catalogue, writing text and converted values into Output, the confirmation rows and
// the file-name stems.
#include "export/UnitError.h"

#include "export/core/WriterText.h"
#include "marking/core/FieldCatalogue.h"
#include "platform/core/CodePages.h"
#include "shell/TreeNodes.h"
#include "shell/UnitTree.h"

namespace {

// The label taken as "no data" by FirstValueText.
const QString kNoData = QStringLiteral("нет данных");

TTreeNode* FirstTopLevel(TTreeView* tree)
{
    // Null for a null tree or a tree without top-level nodes.
    return tree && tree->RootCount() > 0 ? tree->Root(0) : nullptr;
}

QByteArrayView ContentOf(const TTreeNode* node)
{
    // node must not be null. The view refers to the node's Content bytes and holds nothing of its
    // own; it is empty when the node has no data.
    const TMyData* data = node->Data();
    return data ? QByteArrayView(data->Content) : QByteArrayView();
}

// The label of a field's first value, empty when the field is missing or has no data.
QString FirstValueText(TTreeNode* field)
{
    // Both a missing value and the "нет данных" label give the empty string, so file stems never
    // carry that label.
    const TTreeNode* value = TFormError::GetValueNode(field, nullptr);
    if (!value || value->Text() == kNoData)
        return QString();
    return value->Text();
}

}  // namespace

// --- Finders ----------------------------------------------------------------------------------

TTreeNode* TFormError::FindNode(TTreeView* tree, TTreeNode* parent, const QString& caption)
{
    // Only the direct children of parent are searched, or the tree's top-level nodes when parent
    // is null; with both null the count is 0. The first node whose text contains the caption wins,
    // so a short caption can match a longer one placed earlier.
    const int count = parent ? parent->Count() : (tree ? tree->RootCount() : 0);
    for (int i = 0; i < count; ++i) {
        TTreeNode* node = parent ? parent->Item(i) : tree->Root(i);
        if (node->Text().contains(caption))
            return node;
    }
    return nullptr;
}

TTreeNode* TFormError::FindNextSameNode(TTreeView* tree, TTreeNode* node, const QString& caption)
{
    // Only the very next sibling is checked, or the first top-level node when node is null; if it
    // does not contain the caption the result is null and no further node is tried.
    TTreeNode* next = node ? node->GetNextSibling() : FirstTopLevel(tree);
    return next && next->Text().contains(caption) ? next : nullptr;
}

TTreeNode* TFormError::GetValueNode(TTreeNode* field, TTreeNode* previous)
{
    // With a previous value the field is ignored and the next sibling is returned, so value loops
    // start with null and end when null comes back.
    if (previous)
        return previous->GetNextSibling();
    return field && field->Count() > 0 ? field->Item(0) : nullptr;
}

QString TFormError::GetLangCode(const TTreeNode* node)
{
    if (!node)
        return QString();
    const QString text = node->Text();
    // The code is the text between the first '[' and the next ']': "Заглавие [ENG]" gives "ENG". A
    // missing bracket gives an empty string, and so does "[]".
    const qsizetype open = text.indexOf(QLatin1Char('['));
    if (open < 0)
        return QString();
    const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0)
        return QString();
    return text.mid(open + 1, close - open - 1);
}

// --- Writing ----------------------------------------------------------------------------------

void TFormError::WriteText(QByteArray& stream, const QString& text)
{
    bw::AppendForRun(stream, text, Mode);
}

void TFormError::WriteElement(int level, const QString& open, const QString& close, TTreeNode* node)
{
    if (!open.isEmpty()) {
        // Indentation is two spaces per level (level 5 gives 10), and it is written only with an
        // open text.
        WriteText(Output, QString(level * 2, QLatin1Char(' ')));
        WriteText(Output, open);
    }
    const QByteArray lineBreak = bw::LineBreakForRun(Mode);
    bool valueEndsWithBreak = false;
    if (node) {
        const qsizetype start = Output.size();
        bw::RtfConvertValue({ContentOf(node), Mode, ValueFlag}, Output);
        // The value is measured over exactly the bytes appended by the conversion, found from the
        // size of Output before the call.
        const QByteArrayView value = QByteArrayView(Output).sliced(start);
        LastValueLength = bw::MeasureValue(value, Mode);
        valueEndsWithBreak = value.endsWith(lineBreak);
    }
    if (!close.isEmpty()) {
        // The close text goes over the value's final line break, so that the element
        // stays on one line; a value that stopped short of its break keeps every byte.
        if (Mode != bw::rmPreview && valueEndsWithBreak)
            Output.chop(lineBreak.size());
        WriteText(Output, close);
    }
    // Every element ends with CRLF passed through WriteText, and ValueFlag is cleared so the flags
    // apply to this one value.
    WriteText(Output, QStringLiteral("\r\n"));
    ValueFlag = 0;
}

void TFormError::WriteBlock(const QString& before, TTreeNode* node, const QString& after)
{
    // Unlike WriteElement, nothing is indented, measured or chopped here.
    if (!before.isEmpty())
        WriteText(Output, before);
    if (node)
        bw::RtfConvertValue({ContentOf(node), Mode, ValueFlag}, Output);
    if (!after.isEmpty())
        WriteText(Output, after);
    WriteText(Output, QStringLiteral("\r\n"));
    ValueFlag = 0;
}

void TFormError::AddControlRow(const QString& caption, TTreeNode* node)
{
    // Rows are kept in call order; a null node gives the caption with an empty text.
    ControlRows.append({caption, node ? bw::ValuePlainText(ContentOf(node)) : QString()});
}

// --- Strings ----------------------------------------------------------------------------------

QString TFormError::AnsiToUtf8(const QString& text)
{
    // The QString form only trims control characters; the byte form below first decodes the bytes
    // as CP1251.
    return bw::TrimControls(text);
}

QString TFormError::AnsiToUtf8(const QByteArray& ansi)
{
    return bw::TrimControls(bw::cp::fromCp1251(ansi));
}

QString TFormError::StripSpaces(const QString& text)
{
    return bw::StripSpaces(text);
}

// --- File stems -------------------------------------------------------------------------------

QString TFormError::MakeJournalFileStem(int strict)
{
    TTreeView* title = FormTree->TV_Title;
    // Each value is the first value label of a top-level title field, empty when the field is
    // missing or reads "нет данных".
    auto value = [title](const QString& caption) { return FirstValueText(FindNode(title, nullptr, caption)); };
    using bw::catalogue::CaptionOf;
    bw::JournalStemValues values;
    values.Issn = value(CaptionOf("sbISSN"));
    values.Date = value(CaptionOf("sbDateUni"));
    // The date under its older key, passed alongside the current one.
    values.OlderDate = value(QStringLiteral("Дата выпуска"));
    values.Volume = value(CaptionOf("sbVolume"));
    values.Issue = value(CaptionOf("sbIssue"));
    return bw::JournalFileStem(values, strict != 0);
}

QString TFormError::MakeBookFileStem()
{
    // The stem is built from the ISBN label, and from an empty string when the ISBN is missing or
    // has no data.
    TTreeNode* isbn = FindNode(FormTree->TV_Title, nullptr, bw::catalogue::CaptionOf("sbISBN"));
    return bw::BookFileStem(FirstValueText(isbn));
}
