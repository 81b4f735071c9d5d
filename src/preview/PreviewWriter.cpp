// The page frame of the HTML previews, their saving and showing, and the row kinds and
// blocks the record pages share.
#include "preview/PreviewWriter.h"

#include "export/UnitError.h"
#include "marking/core/FieldCatalogue.h"
#include "platform/Application.h"
#include "platform/Icons.h"
#include "platform/TWebBrowser.h"
#include "platform/core/FileWriter.h"
#include "preview/core/PreviewHtml.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSource.h"
#include "shell/UnitTree.h"

#include <QDir>
#include <QPointer>

// Optional factory for preview pages. When it is unset, ShowPage creates a TPageSource. Only
// TPageSource pages are navigated to the saved file.
std::function<QWidget*(QWidget* owner)> TFormError::MakePreviewPage;

namespace bw::preview {

namespace {

const QString kTransliteration = QStringLiteral("Транслитерация");
const QString kKeywords = QStringLiteral("Ключевые слова");

// The contents-tab image gets "≡" and every other image gets "H", both on the same orange tile.
QIcon TabIcon(int image)
{
    const QColor tile(0xE6, 0x51, 0x00);
    return image == kContentsTabImage ? GlyphIcon(QStringLiteral("≡"), tile) : GlyphIcon(QStringLiteral("H"), tile);
}

// Removes every tab captioned fileName, then adds the page that shows path as the last
// tab, loads it and makes it the active page.
void ShowPage(const QString& fileName, const QString& path, int image)
{
    QTabWidget* tabs = FormMain->PageControlSource;
    // The loop runs backward so that removing a tab does not shift the indexes still to be
    // visited. Deleting a widget takes its tab away. The browser tab is kept even when its caption
    // matches.
    for (int i = tabs->count() - 1; i >= 0; --i)
        if (tabs->tabText(i) == fileName && tabs->widget(i) != FormMain->tsBrowser)
            delete tabs->widget(i);

    QWidget* page = TFormError::MakePreviewPage ? TFormError::MakePreviewPage(FormMain) : new TPageSource(FormMain);
    page->setProperty("ImageIndex", image);
    tabs->addTab(page, TabIcon(image), fileName);
    // Other commands run while the page loads; one of them may close this tab.
    const QPointer<QWidget> shown(page);
    if (auto* source = qobject_cast<TPageSource*>(page)) {
        source->CppWebBrowser->Navigate(path);
        if (shown)
            source->CppWebBrowser->WaitWhileBusy();
    }
    if (shown)
        tabs->setCurrentWidget(page);
}

}  // namespace

QString Key(const char* button)
{
    return catalogue::CaptionOf(button);
}

QStringList CodeKeys(const char* popup)
{
    // An unknown popup yields an empty list. An item "-" is a separator and is skipped. An item "A
    // " yields the key "A".
    QStringList keys;
    if (const catalogue::Popup* p = catalogue::FindPopup(popup))
        for (const catalogue::PopupItem& item : p->items)
            if (QString caption = QString::fromUtf8(item.caption); caption != QLatin1String("-")) {
                while (caption.endsWith(QLatin1Char(' ')))
                    caption.chop(1);
                keys << caption;
            }
    return keys;
}

TPageWriter::TPageWriter(TFormError& form, TTreeView* tree)
    : m_form(form),
      m_tree(tree)
{
}

// --- Frame -------------------------------------------------------------------------------

void TPageWriter::Begin()
{
    // Clearing Output and the flag keeps a new page from inheriting the previous page's text or
    // markup state.
    m_form.ValueFlag = 0;
    m_form.Output.clear();
    for (const QString& line : HeadLines())
        Line(line);
}

void TPageWriter::End(const QString& fileName, int image)
{
    for (const QString& line : FootLines())
        Line(line);
    // The file goes to the application's start folder. A second preview with the same file name
    // overwrites it.
    const QString path = QDir(FormMain->StartDir).filePath(fileName);
    const io::WriteResult saved = io::WriteFileReplacing(path, m_form.Output);
    if (!saved) {
        TApplication::ShowException(QStringLiteral("Не удалось создать файл ") + QDir::toNativeSeparators(path)
                                    + QStringLiteral(": ") + saved.error);
        return;
    }
    ShowPage(fileName, path, image);
}

void TPageWriter::TableOpen()
{
    for (const QString& line : TableOpenLines())
        Line(line);
}

void TPageWriter::ColumnHeadTableOpen()
{
    for (const QString& line : ColumnHeadTableOpenLines())
        Line(line);
}

void TPageWriter::TableClose()
{
    for (const QString& line : TableCloseLines())
        Line(line);
}

// --- Lines -------------------------------------------------------------------------------

void TPageWriter::Line(const QString& before, TTreeNode* value, const QString& after, int flag)
{
    // Sub- and superscripts (and the italics that come with them) only where they show.
    if (flag != flagItalic && FormMain->PlatformId <= 1)
        flag = flagNone;
    // The flag is stored on the form just before WriteBlock and is cleared for lines that carry no
    // value node.
    m_form.ValueFlag = value ? flag : 0;
    m_form.WriteBlock(before, value, after);
}

// --- Fields ------------------------------------------------------------------------------

TTreeNode* TPageWriter::Find(TTreeNode* parent, const QString& key) const
{
    return m_tree ? TFormError::FindNode(m_tree, parent, key) : nullptr;
}

TTreeNode* TPageWriter::Next(TTreeNode* node, const QString& key) const
{
    // A null node ends a run here, so ForEachInRun stops cleanly after a failed Find.
    return node ? TFormError::FindNextSameNode(m_tree, node, key) : nullptr;
}

TTreeNode* TPageWriter::ExactChild(TTreeNode* group, const QString& key)
{
    // Walks the value children one by one, each call of GetValueNode getting the sibling after the
    // previous one, and compares whole texts.
    for (TTreeNode* child = TFormError::GetValueNode(group, nullptr); child; child = TFormError::GetValueNode(group, child))
        if (child->Text() == key)
            return child;
    return nullptr;
}

TTreeNode* TPageWriter::DataOf(TTreeNode* field)
{
    TTreeNode* value = TFormError::GetValueNode(field, nullptr);
    // Only the first value is tested, so a field whose first value is "нет данных" counts as empty
    // even if later values exist.
    return value && value->Text() != NoData() ? value : nullptr;
}

QString TPageWriter::Label(const TTreeNode* node)
{
    return PageText(node->Text());
}

QString TPageWriter::Lang(const TTreeNode* field)
{
    return PageText(TFormError::GetLangCode(field));
}

void TPageWriter::ForEachInRun(TTreeNode* parent, const QString& key, const std::function<void(TTreeNode*)>& visit) const
{
    // The run starts at Find's first match under parent and continues through Next until a sibling
    // no longer contains key.
    for (TTreeNode* node = Find(parent, key); node; node = Next(node, key))
        visit(node);
}

// --- Record rows -------------------------------------------------------------------------

void TPageWriter::RowStart(const QString& caption, bool missing)
{
    // Leaves the value cell open for content lines. Every RowStart needs a matching RowEnd, or the
    // table markup stays unclosed.
    Line(QStringLiteral("<tr>"));
    Line(CaptionCell(m_captionWidth, missing) + PageText(caption) + QStringLiteral("</td>"));
    Line(QStringLiteral("<td bgcolor=#eeeeee>"));
}

void TPageWriter::RowEnd()
{
    Line(QStringLiteral("</td>"));
    Line(QStringLiteral("</tr>"));
}

void TPageWriter::MandatoryRow(const QString& key, const QString& caption, const Content& content)
{
    TTreeNode* field = Find(nullptr, key);
    TTreeNode* value = DataOf(field);
    // The caption is marked missing exactly when DataOf finds nothing. Content receives both the
    // field and its first value.
    RowStart(caption, !value);
    if (value)
        content(field, value);
    else
        Line(QStringLiteral("???"));
    RowEnd();
}

void TPageWriter::OptionalRow(const QString& key, const QString& caption, const Content& content)
{
    TTreeNode* field = Find(nullptr, key);
    // An optional row never marks its caption missing. It only leaves the value cell empty.
    RowStart(caption);
    if (TTreeNode* value = DataOf(field))
        content(field, value);
    RowEnd();
}

void TPageWriter::RepeatedRow(const QString& key, const QString& caption, const QString& separator,
                              const Content& content)
{
    RowStart(caption);
    // Counts the blocks actually written, so separators fall only between them. In a run of three
    // where the middle has no data, the output is block, separator, block.
    int written = 0;
    ForEachInRun(nullptr, key, [&](TTreeNode* field) {
        TTreeNode* value = DataOf(field);
        if (!value)
            return;
        if (written++ > 0)
            Line(separator);
        content(field, value);
    });
    RowEnd();
}

TPageWriter::Content TPageWriter::BoldLabel()
{
    // Writes the value's text escaped, as a bare line, so none of Line's value conversion or
    // markup flags apply.
    return [this](TTreeNode*, TTreeNode* value) { Line(QStringLiteral("<b>") + Label(value) + QStringLiteral("</b>")); };
}

TPageWriter::Content TPageWriter::BoldValue()
{
    return [this](TTreeNode*, TTreeNode* value) { Line(QStringLiteral("<b>"), value, QStringLiteral("</b>")); };
}

TPageWriter::Content TPageWriter::PlainValue()
{
    return [this](TTreeNode*, TTreeNode* value) { Line(QString(), value); };
}

void TPageWriter::CodeInCaptionRow(const QString& key, const QString& caption)
{
    TTreeNode* field = Find(nullptr, key);
    const qsizetype bracket = field ? field->Text().indexOf(QLatin1Char('[')) : -1;
    RowStart(caption, bracket < 0);
    if (bracket < 0)
        Line(QStringLiteral("???"));
    else
        Line(QStringLiteral("<b>") + PageText(field->Text().mid(bracket)) + QStringLiteral("</b>"));
    RowEnd();
}

// --- Blocks ------------------------------------------------------------------------------

void TPageWriter::AuthorBlocks()
{
    // Two nested runs: authors at the top level, then each author's transliteration groups below
    // that author. Each group gets its own block.
    ForEachInRun(nullptr, Key("sbAuthor"), [this](TTreeNode* author) {
        ForEachInRun(author, kTransliteration, [this](TTreeNode* group) {
            Line(QLatin1Char('[') + Lang(group) + QStringLiteral("]<br>"));
            if (TTreeNode* v = DataOf(Find(group, Key("sbSurname"))))
                Line(QStringLiteral(" <b>"), v, QStringLiteral("</b><br>"));
            if (TTreeNode* v = DataOf(Find(group, Key("sbInitials"))))
                Line(QStringLiteral(" <b>"), v, QStringLiteral("</b> "));
            for (const char* detail : {"sbAddress", "sbEmail", "sbPlaceWork", "sbOtherInfo"})
                if (TTreeNode* v = DataOf(Find(group, Key(detail))))
                    Line(QStringLiteral("<br>"), v, QStringLiteral(" "));
            // Ends each language block with a blank line, so consecutive blocks stay apart.
            Line(QStringLiteral("<br><br> "));
        });
    });
}

void TPageWriter::CodeLines(const QStringList& keys, const QStringList& names)
{
    // Pairs keys and names by index up to the shorter list. Code fields without data are skipped.
    for (qsizetype i = 0; i < keys.size() && i < names.size(); ++i)
        if (TTreeNode* v = DataOf(Find(nullptr, keys[i])))
            Line(QLatin1Char('[') + PageText(names[i]) + QStringLiteral("] "), v, QStringLiteral("<br>"));
}

void TPageWriter::KeywordLines()
{
    // anyWritten places a break between languages. A language is headed only when it has at least
    // one word with data, so a language with only "нет данных" leaves no heading.
    bool anyWritten = false;
    ForEachInRun(nullptr, kKeywords, [&](TTreeNode* field) {
        bool first = true;
        for (TTreeNode* word = TFormError::GetValueNode(field, nullptr); word;
             word = TFormError::GetValueNode(field, word)) {
            if (word->Text() == NoData())
                continue;
            if (first) {
                if (anyWritten)
                    Line(QStringLiteral("<br>"));
                Line(QLatin1Char('[') + Lang(field) + QStringLiteral("]<br>"));
                first = false;
                anyWritten = true;
            }
            Line(QString(), word, QStringLiteral("<br>"), flagBoth);
        }
    });
}

void TPageWriter::NestedLines(const QString& key)
{
    TTreeNode* field = Find(nullptr, key);
    // Items that are "нет данных" are skipped. An item without children gives one italic line. An
    // item with children gives a bold italic heading, one line per child, and then a blank line.
    for (TTreeNode* item = TFormError::GetValueNode(field, nullptr); item; item = TFormError::GetValueNode(field, item)) {
        if (item->Text() == NoData())
            continue;
        if (item->Count() == 0) {
            Line(QString(), item, QStringLiteral("<br>"), flagItalic);
            continue;
        }
        Line(QStringLiteral("<b>"), item, QStringLiteral("</b><br>"), flagItalic);
        for (TTreeNode* part = TFormError::GetValueNode(item, nullptr); part; part = TFormError::GetValueNode(item, part))
            Line(QString(), part, QStringLiteral("<br>"));
        Line(QStringLiteral("<br>"));
    }
}

void TPageWriter::FileKindLines(const QString& key)
{
    TTreeNode* field = Find(nullptr, key);
    // A kind with no value child is skipped. The value is written without a test against "нет
    // данных".
    for (TTreeNode* kind = TFormError::GetValueNode(field, nullptr); kind; kind = TFormError::GetValueNode(field, kind))
        if (TTreeNode* v = TFormError::GetValueNode(kind, nullptr))
            Line(Label(kind) + QStringLiteral(":&nbsp;<b>"), v, QStringLiteral("</b><br>"));
}

}  // namespace bw::preview
