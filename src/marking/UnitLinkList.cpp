#include "marking/UnitLinkList.h"

#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/core/FieldCatalogue.h"
#include "marking/core/ListSplitting.h"
#include "platform/Modal.h"
#include "shell/TreeNodes.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QVBoxLayout>

TFormLinkList* FormLinkList = nullptr;

namespace {

const QString kLinksKey = QStringLiteral("Ссылки");

// Colours of the join marks: red text on yellow.
QTextCharFormat joinMark()
{
    QTextCharFormat mark;
    mark.setForeground(QColor(255, 0, 0));
    mark.setBackground(QColor(255, 255, 0));
    return mark;
}

// Nothing but blanks and control characters.
bool isBlankLine(const QString& line)
{
    for (QChar c : line)
        if (c.unicode() > 32)
            return false;
    return true;
}

// The size in points the first character of the document shows in.
qreal firstCharacterSize(QTextDocument* doc)
{
    QTextCursor c(doc);
    c.setPosition(std::min(1, doc->characterCount() - 1));
    QFont font = c.charFormat().font().resolve(doc->defaultFont());
    return QFontInfo(font).pointSizeF();
}

}  // namespace

TFormLinkList::TFormLinkList(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormLinkList"));
    setWindowTitle(QStringLiteral("Список ссылок"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    RE_LinkList = new bw::TRichEdit(this);
    RE_LinkList->setObjectName(QStringLiteral("RE_LinkList"));
    RE_LinkList->setLineWrapMode(QTextEdit::NoWrap);
    // A reference list pasted as a table: "1." | "Иванов ..." becomes "1.<tab>Иванов ...",
    // whose number the split then strips.
    RE_LinkList->SetCellSeparator(QLatin1Char('\t'));
    RE_LinkList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RE_LinkList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = RE_LinkList->font();
    font.setPixelSize(12);
    RE_LinkList->setFont(font);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    bbSaveLinkParser = button("bbSaveLinkParser", QStringLiteral("Сохранить ссылки"));
    bbSaveLinkParser->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    bbSaveLinkParser->setDefault(true);
    bbCancel = button("bbCancel", QStringLiteral("Отменить"));
    bbCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn1 = button("BitBtn1", QStringLiteral("\"Там же\""));
    BitBtn2 = button("BitBtn2", QStringLiteral("\"Ibid\""));
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(40);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->hide();

    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(6, 6, 6, 6);
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    row->addSpacing(12);
    row->addWidget(Label1);
    row->addStretch(1);
    row->addWidget(bbSaveLinkParser);
    row->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(RE_LinkList, 1);
    layout->addWidget(Panel1);
    resize(760, 480);

    connect(RE_LinkList, &QTextEdit::textChanged, this, &TFormLinkList::RE_LinkListChange);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormLinkList::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormLinkList::BitBtn2Click);
    connect(bbSaveLinkParser, &QPushButton::clicked, this, &TFormLinkList::bbSaveLinkParserClick);
    connect(bbCancel, &QPushButton::clicked, this, &TFormLinkList::bbCancelClick);
}

void TFormLinkList::ParseLinkList()
{
    Label1->clear();
    Ready = 0;
    RE_LinkList->Clear();
    if (FormInstrument->TextOnly == 1)
        RE_LinkList->PastePlain();
    else
        RE_LinkList->PasteFromClipboard();
    if (FormInstrument->SourceKind == 0)
        TFormEdit::RemoveStyleGarbage(RE_LinkList);

    // The list's own look goes: no paragraph numbering, automatic text colour.
    QTextDocument* doc = RE_LinkList->document();
    // The list items are collected first: taking a block out of its list changes its
    // format, which is no thing to do in the middle of a walk over the blocks.
    QList<QTextBlock> items;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        if (b.textList())
            items << b;
    for (const QTextBlock& b : items)
        if (QTextList* list = b.textList())
            list->remove(b);
    RE_LinkList->selectAll();
    RE_LinkList->SetSelColor(-1);

    bw::refs::SplitReferenceList(doc, joinMark());
    RE_LinkList->SetSelection(0, 0);
    Label1->setText(QString::number(RE_LinkList->Lines().size()));
    Ready = 1;
}

void TFormLinkList::FormShow()
{
    QTextDocument* doc = RE_LinkList->document();
    // Lists from converted Word and RTF documents come in small (8 pixels and the like):
    // they are shown, and stored, at 12 points.
    if (!doc->isEmpty() && firstCharacterSize(doc) < 12) {
        RE_LinkList->selectAll();
        RE_LinkList->SetSelSize(12);
    }
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    // Every paragraph gets the line spacing of the first.
    const QTextBlockFormat first = doc->firstBlock().blockFormat();
    QTextBlockFormat spacing;
    spacing.setLineHeight(first.lineHeight(), first.lineHeightType());
    all.mergeBlockFormat(spacing);
    RE_LinkList->SetSelection(0, 0);
    RE_LinkList->setFocus();
}

void TFormLinkList::RE_LinkListChange()
{
    if (Ready == 1)
        Label1->setText(QString::number(RE_LinkList->Lines().size()));
}

void TFormLinkList::InsertThroughClipboard(const QString& text)
{
    Edit1->setText(text);
    Edit1->selectAll();
    Edit1->copy();
    RE_LinkList->PasteFromClipboard();
}

void TFormLinkList::BitBtn1Click()
{
    InsertThroughClipboard(QStringLiteral(" Там же. "));
}

void TFormLinkList::BitBtn2Click()
{
    InsertThroughClipboard(QStringLiteral(" Ibid. "));
}

void TFormLinkList::bbSaveLinkParserClick()
{
    if (FormMain->PlatformId > 1) {
        // The join marks lose their yellow; their red text stays.
        QTextCursor all(RE_LinkList->document());
        all.select(QTextCursor::Document);
        QTextCharFormat white;
        white.setBackground(QColor(255, 255, 255));
        all.mergeCharFormat(white);
    }
    const QString text = RE_LinkList->RawText();
    if (!isBlankLine(text)) {
        TTreeNode* links = FormInstrument->FindNode(nullptr, kLinksKey, true);
        if (!links)
            links = FormInstrument->AddNode(nullptr, kLinksKey, bw::catalogue::TopOf("sbLinkAvto"));
        // Each line in turn is cut to the clipboard (its break stays) and stored as a value.
        int start = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (!isBlankLine(line)) {
                RE_LinkList->SetSelection(start, int(line.size()));
                RE_LinkList->CutToClipboard();
                TTreeNode* value = FormInstrument->AddValueNode(links, QString(), true);
                FormTree->CurrentTree()->scrollToItem(value);
            } else {
                start += int(line.size());
            }
            ++start;  // the line break
        }
    }
    setModalResult(bw::mrOk);
}

void TFormLinkList::bbCancelClick()
{
    setModalResult(bw::mrCancel);
}
