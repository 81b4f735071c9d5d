/*
 * Takes a bibliographic reference pasted from the clipboard, joins it into one line, normalises it
 * in place and runs the reference parser to fill the part fields and the unparsed-text box. Saving
 * adds a reference node holding RE_Link's RTF under the "Ссылки" field of the current tree,
 * creating the field if it is absent. The parsed save then adds one child per non-empty part.
 * EditNode links the two steps: SaveLinkNode sets it, AddElementNode needs it, and both save
 * buttons reset it. ParseLink and NormalizeLinkText reach the dialog only through the global
 * FormLink.
 */
#include "marking/UnitLink.h"

#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/core/FieldCatalogue.h"
#include "marking/core/ReferenceParser.h"
#include "platform/Modal.h"
#include "platform/core/DocumentText.h"
#include "shell/TreeNodes.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

// The global dialog instance; ParseLink and NormalizeLinkText read and write its widgets through
// this pointer, so it must be set before they run.
TFormLink* FormLink = nullptr;

namespace {

const QString kLinks = QStringLiteral("Ссылки");
// Caption limit passed to cutText together with the "..." suffix.
constexpr int kCaptionLength = 21;

// Expands the node's ancestors and scrolls the tree to it.
void makeVisible(TTreeNode* node)
{
    // Expands every ancestor up to the root so scrollToItem can reach the node; the node itself is
    // left as it is.
    for (TTreeNode* up = node->Parent(); up; up = up->Parent())
        up->setExpanded(true);
    FormTree->CurrentTree()->scrollToItem(node);
}

void setWordWrap(bw::TRichEdit* edit, bool on)
{
    // Callers switch wrapping off before JoinLinkLines or a Lines() read of RE_Link, and back on
    // afterwards.
    edit->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

}  // namespace

TFormLink::TFormLink(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormLink"));
    setWindowTitle(QStringLiteral("Результат автоматического разбора ссылки"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Each helper makes a named child of Panel1, which the grid below then places.
    auto label = [this](const char* name, const QString& caption) {
        auto* l = new QLabel(caption, Panel1);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(Panel1);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto memo = [this](const char* name) {
        auto* m = new QPlainTextEdit(Panel1);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto richEdit = [this](const char* name) {
        auto* r = new bw::TRichEdit(Panel1);
        r->setObjectName(QString::fromLatin1(name));
        // Rich edits start unwrapped; FormShow turns wrapping on for RE_Link only after parsing.
        r->setLineWrapMode(QTextEdit::NoWrap);
        return r;
    };

    Label1 = label("Label1", QStringLiteral("Исходный текст ссылки"));
    RE_Link = richEdit("RE_Link");
    Label2 = label("Label2", QStringLiteral("Список авторов"));
    RE_Authors = richEdit("RE_Authors");
    Label3 = label("Label3", QStringLiteral("Название"));
    M_Title = memo("M_Title");
    Label4 = label("Label4", QStringLiteral("Источник"));
    E_Source = edit("E_Source");
    Label5 = label("Label5", QStringLiteral("Место изд-я и изд-во"));
    E_Publ = edit("E_Publ");
    Label6 = label("Label6", QStringLiteral("Год"));
    E_Year = edit("E_Year");
    Label7 = label("Label7", QStringLiteral("Том "));
    E_Volume = edit("E_Volume");
    Label8 = label("Label8", QStringLiteral("Номер"));
    E_Number = edit("E_Number");
    Label9 = label("Label9", QStringLiteral("Страницы"));
    E_Pages = edit("E_Pages");
    Label10 = label("Label10", QStringLiteral("Адрес статьи в Интернет"));
    E_URL = edit("E_URL");
    Label11 = label("Label11", QStringLiteral("Неразобранный текст"));
    M_Work = memo("M_Work");
    RE_Link->setMinimumHeight(90);
    RE_Authors->setMinimumHeight(80);
    M_Title->setMinimumHeight(80);
    M_Work->setMinimumHeight(60);

    // Four columns hold label/field pairs in 0–1 and 2–3; stretch on columns 1 and 3 and rows 1, 3
    // and 10 gives spare room to the reference, authors/title and unparsed text.
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addWidget(Label1, 0, 0, 1, 4);
    grid->addWidget(RE_Link, 1, 0, 1, 4);
    grid->addWidget(Label2, 2, 0, 1, 2);
    grid->addWidget(Label3, 2, 2, 1, 2);
    grid->addWidget(RE_Authors, 3, 0, 1, 2);
    grid->addWidget(M_Title, 3, 2, 1, 2);
    grid->addWidget(Label4, 4, 0);
    grid->addWidget(E_Source, 4, 1, 1, 3);
    grid->addWidget(Label5, 5, 0);
    grid->addWidget(E_Publ, 5, 1, 1, 3);
    grid->addWidget(Label6, 6, 0);
    grid->addWidget(E_Year, 6, 1);
    grid->addWidget(Label7, 6, 2, Qt::AlignRight);
    grid->addWidget(E_Volume, 6, 3);
    grid->addWidget(Label8, 7, 0);
    grid->addWidget(E_Number, 7, 1);
    grid->addWidget(Label9, 7, 2, Qt::AlignRight);
    grid->addWidget(E_Pages, 7, 3);
    grid->addWidget(Label10, 8, 0);
    grid->addWidget(E_URL, 8, 1, 1, 3);
    grid->addWidget(Label11, 9, 0, 1, 4);
    grid->addWidget(M_Work, 10, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(1, 2);
    grid->setRowStretch(3, 2);
    grid->setRowStretch(10, 1);

    auto button = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon) {
        auto* b = new QPushButton(style()->standardIcon(icon), caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // With autoDefault off, Enter triggers only the explicit default button set below.
        b->setAutoDefault(false);
        return b;
    };
    bbNewParserLink = button("bbNewParserLink", QStringLiteral("Повторить разбор ссылки"), QStyle::SP_BrowserReload);
    bbSaveLinkParser =
        button("bbSaveLinkParser", QStringLiteral("Сохранить разобранную ссылку"), QStyle::SP_DialogSaveButton);
    bbSaveLinkParser->setDefault(true);
    bbSaveLinkBlok = button("bbSaveLinkBlok", QStringLiteral("Сохранить ссылку блоком"), QStyle::SP_DialogSaveButton);
    bbCancel = button("bbCancel", QStringLiteral("Отменить"), QStyle::SP_DialogCancelButton);
    // Each lambda passes its own button as the Sender the handler expects.
    connect(bbNewParserLink, &QPushButton::clicked, this, [this] { bbNewParserLinkClick(bbNewParserLink); });
    connect(bbSaveLinkParser, &QPushButton::clicked, this, [this] { bbSaveLinkParserClick(bbSaveLinkParser); });
    connect(bbSaveLinkBlok, &QPushButton::clicked, this, [this] { bbSaveLinkBlokClick(bbSaveLinkBlok); });
    connect(bbCancel, &QPushButton::clicked, this, [this] { bbCancelClick(bbCancel); });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 8);
    buttons->addWidget(bbNewParserLink);
    buttons->addStretch(1);
    buttons->addWidget(bbSaveLinkParser);
    buttons->addWidget(bbSaveLinkBlok);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1, 1);
    layout->addLayout(buttons);
    resize(780, 620);
}

// --- The dialog ------------------------------------------------------------------------------

void TFormLink::FormShow()
{
    // The order matters: parsing reads only RE_Link's first line, so the pasted text must be
    // joined into one line before ParseLink runs.
    RE_Link->Clear();
    ClearFields();
    RE_Link->PasteFromClipboard();
    JoinLinkLines();
    ParseLink();
    setWordWrap(RE_Link, true);
}

void TFormLink::bbNewParserLinkClick(QObject*)
{
    setWordWrap(RE_Link, false);
    // Needed before reparsing because ParseLink appends unparsed lines to M_Work instead of
    // replacing them.
    ClearFields();
    JoinLinkLines();
    ParseLink();
    setWordWrap(RE_Link, true);
    RE_Link->viewport()->update();
}

void TFormLink::bbSaveLinkParserClick(QObject*)
{
    // SaveLinkNode must come first: it sets EditNode, and without it AddElementNode returns null
    // and no part is stored.
    SaveLinkNode();
    SaveLinkElements();
    EditNode = nullptr;
    setModalResult(bw::mrOk);
}

void TFormLink::bbSaveLinkBlokClick(QObject*)
{
    SaveLinkNode();
    // Block save: only the reference node is made, with no part children.
    EditNode = nullptr;
    setModalResult(bw::mrOk);
}

void TFormLink::bbCancelClick(QObject*)
{
    setModalResult(bw::mrCancel);
}

void TFormLink::FormClose(bw::CloseAction&)
{
    setWordWrap(RE_Link, false);
}

void TFormLink::ClearFields()
{
    RE_Authors->Clear();
    M_Title->clear();
    E_Publ->clear();
    E_Source->clear();
    E_Year->clear();
    E_Volume->clear();
    E_Number->clear();
    E_Pages->clear();
    E_URL->clear();
    M_Work->clear();
}

void TFormLink::JoinLinkLines()
{
    // The whole text gets SetSelColor(-1), then the selection is collapsed to the start so it does
    // not cover the text the loop edits.
    RE_Link->selectAll();
    RE_Link->SetSelColor(-1);
    RE_Link->SetSelection(0, 0);
    // A table (pasted rows) is made lines first: its cell breaks cannot be deleted.
    bw::text::flattenTables(RE_Link->document(), QLatin1Char(' '));
    // Each line break goes the way Backspace takes it, and a blank is typed at the join
    // in the format of the character before it.
    for (qsizetype lineBreak = RE_Link->RawText().indexOf(QLatin1Char('\n')); lineBreak >= 0;
         lineBreak = RE_Link->RawText().indexOf(QLatin1Char('\n'))) {
        QTextCursor c(RE_Link->document());
        // The cursor goes just after the break, so deletePreviousChar removes it. For "Ivanov
        // I.\nTitle" the break is at 9; deleting gives "Ivanov I.Title", and the blank typed at 9
        // gives "Ivanov I. Title". The search restarts each pass because the text has shifted.
        c.setPosition(static_cast<int>(lineBreak) + 1);
        // The count taken before the delete tells whether the delete removed anything.
        const int length = RE_Link->document()->characterCount();
        c.deletePreviousChar();
        if (RE_Link->document()->characterCount() == length)
            break;  // a break nothing can delete: leave it rather than loop
        c.insertText(QStringLiteral(" "));
    }
}

QString TFormLink::NodeCaption(const QString& text)
{
    // An empty text gets the kNoData caption instead of an empty node label.
    if (text.isEmpty())
        return kNoData;
    // The text is cut first; the CR/LF swaps keep its length and only keep the caption on one
    // line.
    QString caption = bw::text::cutText(text, kCaptionLength, QStringLiteral("..."));
    caption.replace(QLatin1Char('\r'), QLatin1Char(' '));
    caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return caption;
}

// --- Storage ---------------------------------------------------------------------------------

void TFormLink::SaveLinkNode()
{
    setWordWrap(RE_Link, false);
    JoinLinkLines();
    const QString caption = NodeCaption(RE_Link->Text());

    // The field node is looked up by its caption and created only if it is missing, so repeated
    // saves share one "Ссылки" node.
    TTreeNode* field = FormInstrument->FindNode(nullptr, kLinks, true);
    if (!field)
        field = FormInstrument->AddNode(nullptr, kLinks, bw::catalogue::TopOf("sbLinkAvto"));

    auto* data = new TMyData;
    data->PlaceIndex = 1;
    data->FlagInfo = 1;
    // The node keeps the joined reference's RTF, formatting included.
    data->Content = RE_Link->RtfText();
    TTreeView* tree = FormTree->CurrentTree();
    TTreeNode* node = tree->AddChild(field, caption, data);
    node->SetImageIndex(imgValue);
    makeVisible(node);
    tree->Select(node);
    // Every part node of this save is added under this node.
    EditNode = node;

    RE_Link->viewport()->update();
    setWordWrap(RE_Link, true);
    FormMain->Modified = 1;
}

void TFormLink::SaveLinkElements()
{
    // The whole reference as plain text: the parts are looked up in it.
    setWordWrap(RE_Link, false);
    M_Work->clear();
    // M_Work is overwritten with the plain first line of RE_Link, which AddElementNode searches.
    // Since that line starts at position 0, an offset found in M_Work is also an offset in
    // RE_Link.
    M_Work->appendPlainText(RE_Link->Lines().value(0));
    setWordWrap(RE_Link, true);

    // Each author line becomes its own part node, all with code 1.
    for (const QString& author : RE_Authors->Lines())
        if (TTreeNode* node = AddElementNode(author.trimmed(), 1))
            makeVisible(node);
    const QString parts[] = {
        M_Title->toPlainText(), E_Source->text(), E_Publ->text(),   E_Year->text(),
        E_Volume->text(),       E_Number->text(), E_Pages->text(), E_URL->text(),
    };
    // Codes follow the array: title 2, source 3, place and publisher 4, year 5, volume 6, number
    // 7, pages 8, URL 9. code++ runs even for an empty part, so an empty year still uses 5 and the
    // pages keep 8.
    int code = 2;
    for (const QString& part : parts)
        if (TTreeNode* node = AddElementNode(part.trimmed(), code++))
            makeVisible(node);
}

TTreeNode* TFormLink::AddElementNode(const QString& text, int code)
{
    // Returns null without touching the clipboard for an empty part or when no reference node
    // exists.
    if (text.isEmpty() || !EditNode)
        return nullptr;
    // A part found in the reference keeps the reference's own formatting; a part the user
    // retyped or combined goes as plain text.
    const qsizetype p = M_Work->document()->firstBlock().text().indexOf(text);
    if (p >= 0) {
        RE_Link->SetSelection(static_cast<int>(p), static_cast<int>(text.size()));
        RE_Link->CopyToClipboard();
    } else {
        // Either branch replaces whatever the user had on the clipboard.
        QApplication::clipboard()->setText(text);
    }
    // The scratch edit turns the clipboard contents into RTF; its text also supplies the node
    // caption.
    bw::TRichEdit* scratch = FormEdit->RichEditInfo;
    scratch->Clear();
    scratch->PasteFromClipboard();

    auto* data = new TMyData;
    data->PlaceIndex = code;
    data->FlagInfo = 1;
    data->Content = scratch->RtfText();
    TTreeNode* node = FormTree->CurrentTree()->AddChild(EditNode, NodeCaption(scratch->Text()), data);
    node->SetImageIndex(imgValue);
    return node;
}

// --- The parser's driver -------------------------------------------------------------------

QString NormalizeLinkText()
{
    bw::TRichEdit* edit = FormLink->RE_Link;
    // The normaliser works on RE_Link's first line and returns edits with positions in that line.
    const bw::link::Normalized normalized = bw::link::NormalizeLinkText(edit->Lines().value(0));
    // The first line starts at position 0, so the replacements' positions are the edit's.
    for (const bw::link::Replacement& r : normalized.replacements) {
        QTextCursor c(edit->document());
        // The anchor-to-position selection spans exactly the replaced characters.
        c.setPosition(r.start);
        c.setPosition(r.start + r.length, QTextCursor::KeepAnchor);
        // The replacement takes the format of the characters it replaces.
        if (r.text.isEmpty())
            c.removeSelectedText();
        else
            c.insertText(r.text);
    }
    // The line is read again so the parser sees the edited text, not the pre-normalisation copy.
    return edit->Lines().value(0);
}

void ParseLink()
{
    const QString text = NormalizeLinkText();
    bw::link::LinkParts parts;
    // The return value only reports whether a year was found; every field is filled either way.
    const bool yearFound = bw::link::ParseLinkText(text, parts);
    TFormLink* form = FormLink;
    form->E_URL->setText(parts.url);
    if (!yearFound)
        bw::ShowMessage(QStringLiteral("Не найден год!"));
    form->RE_Authors->setPlainText(parts.authors.join(QLatin1Char('\n')));
    form->M_Title->setPlainText(parts.title);
    form->E_Source->setText(parts.source);
    form->E_Publ->setText(parts.publ);
    form->E_Year->setText(parts.year);
    form->E_Volume->setText(parts.volume);
    form->E_Number->setText(parts.number);
    form->E_Pages->setText(parts.pages);
    // Appending relies on ClearFields or FormShow having emptied M_Work first.
    for (const QString& line : parts.unparsed)
        form->M_Work->appendPlainText(line);
}
