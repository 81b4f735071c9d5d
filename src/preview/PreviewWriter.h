// The writing side shared by the HTML previews: the page frame with its saving and
// showing, field lookup and the data test, value lines with their markup flags, the row
// kinds of the record pages and the blocks that several pages show alike.
#pragma once

#include <QString>

#include <functional>

class TFormError;
class TTreeNode;
class TTreeView;

namespace bw::preview {

// Markup flags of a value line: 1 italics always; 2 (sub/superscript) and 3 (both) only
// on a platform that shows them (PlatformId above 1).
enum : int { flagNone = 0, flagItalic = 1, flagSupSub = 2, flagBoth = 3 };

class TPageWriter
{
public:
    // Lines go to form's Output; fields are looked up in tree.
    TPageWriter(TFormError& form, TTreeView* tree);

    TTreeView* Tree() const { return m_tree; }
    void SetTree(TTreeView* tree) { m_tree = tree; }
    // Width of the caption cells of record rows (100 or 150).
    void SetCaptionWidth(int width) { m_captionWidth = width; }

    // --- Frame ---------------------------------------------------------------------------
    // Clears the markup flag and Output, and writes the page head.
    void Begin();
    // Writes the page foot, saves Output as fileName in the start folder and shows it in
    // a new last tab with the image given, after removing every tab of that caption. A
    // file that cannot be written is reported and leaves the tabs as they were.
    void End(const QString& fileName, int image);
    void TableOpen();
    void ColumnHeadTableOpen();
    void TableClose();

    // --- Lines ---------------------------------------------------------------------------
    // One line: before, the converted value of the node (when given) with the markup
    // flag, after; then CR LF.
    void Line(const QString& before, TTreeNode* value = nullptr, const QString& after = QString(), int flag = flagNone);

    // --- Fields --------------------------------------------------------------------------
    // The first node containing key among parent's children (the tree's top level when
    // parent is null), and the next sibling of node when it contains key.
    TTreeNode* Find(TTreeNode* parent, const QString& key) const;
    TTreeNode* Next(TTreeNode* node, const QString& key) const;
    // The child of group whose text is exactly key. The fields of a book group are found
    // so: their captions hold one another ("Название", "Название тома"), and a missing
    // title must not be found in the volume's name.
    static TTreeNode* ExactChild(TTreeNode* group, const QString& key);
    // The field's first value when the field exists and that value is not "нет данных".
    static TTreeNode* DataOf(TTreeNode* field);
    static bool HasData(TTreeNode* field) { return DataOf(field) != nullptr; }
    // A node's text as page text, and the language code of a field as page text.
    static QString Label(const TTreeNode* node);
    static QString Lang(const TTreeNode* field);
    // Each node of the run of like siblings that starts with the first node containing key.
    void ForEachInRun(TTreeNode* parent, const QString& key, const std::function<void(TTreeNode*)>& visit) const;

    // --- Record rows ---------------------------------------------------------------------
    // "<tr>", the caption cell and the opening of the value cell; RowEnd closes both.
    void RowStart(const QString& caption, bool missing = false);
    void RowEnd();
    // Content written from the field node and its first value.
    using Content = std::function<void(TTreeNode* field, TTreeNode* value)>;
    // Red caption and "???" when the field has no data.
    void MandatoryRow(const QString& key, const QString& caption, const Content& content);
    // An empty value cell when the field has no data.
    void OptionalRow(const QString& key, const QString& caption, const Content& content);
    // One block for every node of the run of key whose first value has data, separator
    // lines between blocks.
    void RepeatedRow(const QString& key, const QString& caption, const QString& separator, const Content& content);
    // Contents of the simple rows: the value's label in bold, the value in bold, the value.
    Content BoldLabel();
    Content BoldValue();
    Content PlainValue();
    // A field with its code in the caption ("Тип книги  [MNG] - Монография"): mandatory,
    // present when the node holds a "[", shown from that "[" on.
    void CodeInCaptionRow(const QString& key, const QString& caption);

    // --- Blocks of several pages ---------------------------------------------------------
    // Authors, one block per language group of each author.
    void AuthorBlocks();
    // "[name] value<br>" for each code field with data; names and keys pair up.
    void CodeLines(const QStringList& keys, const QStringList& names);
    // Keywords of every language, the language code before each language's words.
    void KeywordLines();
    // Children of the first node containing key, with their own children below them
    // (rubrics, the book's references).
    void NestedLines(const QString& key);
    // "kind:&nbsp;<b>value</b><br>" for each kind of the first node containing key that
    // has a value.
    void FileKindLines(const QString& key);

private:
    TFormError& m_form;
    TTreeView* m_tree;
    int m_captionWidth = 100;
};

// Caption of a marking button by its component name: the key of the field it makes.
QString Key(const char* button);
// Captions of the items of a popup of code fields, separators left out and trailing
// blanks removed: the keys of those fields.
QStringList CodeKeys(const char* popup);

}  // namespace bw::preview
