#include "marking/UnitEdit.h"

#include "marking/UnitInstrument.h"
#include "platform/Modal.h"
#include "platform/core/DocumentText.h"
#include "shell/TreeNodes.h"
#include "shell/UnitMain.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <optional>

TFormEdit* FormEdit = nullptr;

namespace {
bool isBlank(QChar c)
{
    // Codes 0..32, the line breaks, which the plain text counts as CR LF, and the spaces
    // that look like blanks.
    return c.unicode() <= 32 || c == QChar(QChar::ParagraphSeparator) || c == QChar(QChar::LineSeparator)
        || bw::text::isHiddenBlank(c);
}

// The document's characters one to one with cursor positions.
QString rawText(const bw::TRichEdit* edit)
{
    return edit->document()->toRawText();
}

// "обычный": the one style name that is also a word.
constexpr qsizetype kShortestGluedRun = 7;

void deleteRange(bw::TRichEdit* edit, int from, int to)
{
    QTextCursor c(edit->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}
}  // namespace

TFormEdit::TFormEdit(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormEdit"));
    setWindowTitle(QStringLiteral("Элемент"));
    RichEditInfo = new bw::TRichEdit(this);
    RichEditInfo->setObjectName(QStringLiteral("RichEditInfo"));
    RichEditInfo->setLineWrapMode(QTextEdit::NoWrap);
    RichEditInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEditInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette p = RichEditInfo->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    RichEditInfo->setPalette(p);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    bbOk = button("bbOk", QStringLiteral("Сохранить"));
    bbOk->setDefault(true);
    bbCancel = button("bbCancel", QStringLiteral("Отменить"));
    Button1 = button("Button1", QString());
    Button1->hide();
    BitBtnCase = button("BitBtnCase", QStringLiteral("A <-> a"));
    BitBtn1 = button("BitBtn1", QStringLiteral("Убрать форматирование"));
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const char* size : {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28"})
        ComboBox1->addItem(QString::fromLatin1(size));
    // The box shows any size the text has, also one that is not in its list (7, 13 ...);
    // sizes are chosen from the list.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->lineEdit()->setReadOnly(true);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(BitBtnCase);
    row->addWidget(ComboBox1);
    row->addWidget(BitBtn1);
    row->addStretch(1);
    row->addWidget(bbOk);
    row->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEditInfo, 1);
    layout->addWidget(Panel1);
    resize(640, 360);

    connect(bbOk, &QPushButton::clicked, this, &TFormEdit::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TFormEdit::bbCancelClick);
    connect(BitBtnCase, &QPushButton::clicked, this, &TFormEdit::BitBtnCaseClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormEdit::BitBtn1Click);
    connect(ComboBox1, &QComboBox::activated, this, &TFormEdit::ComboBox1Change);
    connect(RichEditInfo, &QTextEdit::selectionChanged, this, &TFormEdit::RichEditInfoSelectionChange);
    // The size box follows the caret as well, not only selections, and the sizes themselves
    // where they change under a selection or caret that stays (Undo, Redo).
    connect(RichEditInfo, &QTextEdit::cursorPositionChanged, this, &TFormEdit::RichEditInfoSelectionChange);
    connect(RichEditInfo, &QTextEdit::textChanged, this, &TFormEdit::RichEditInfoSelectionChange);
}

// --- The label rule --------------------------------------------------------------------------

QString TFormEdit::LabelOf(const QString& text)
{
    if (text.isEmpty())
        return kNoData;
    QString label = bw::text::cutText(text, 35, QString(QChar(0x2026)));
    label.replace(QLatin1Char('\r'), QLatin1Char(' '));
    label.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return label;
}

bool TFormEdit::TrimTrailingPunct()
{
    const QString raw = rawText(RichEditInfo);
    if (raw.isEmpty())
        return false;
    const QChar last = raw.back();
    const QString punct = TrimMode == 1 ? QStringLiteral(".,;:") : QStringLiteral(",;:");
    if (!isBlank(last) && !punct.contains(last))
        return false;
    deleteRange(RichEditInfo, raw.size() - 1, raw.size());
    return true;
}

QString TFormEdit::GetCleanText()
{
    // A value is a line of text: no table survives in it, and no look-alike blank.
    bw::text::flattenTables(RichEditInfo->document(), QLatin1Char(' '));
    bw::text::normalizeBlanks(RichEditInfo->document());
    RichEditInfo->selectAll();
    RichEditInfo->SetSelColor(-1);
    RichEditInfo->SetSelection(0, 0);

    QString raw = rawText(RichEditInfo);
    bool onlyBlanks = true;
    for (QChar c : raw)
        if (!isBlank(c))
            onlyBlanks = false;
    if (onlyBlanks) {
        RichEditInfo->Clear();
    } else {
        qsizetype lead = 0;
        while (lead < raw.size() && isBlank(raw[lead]))
            ++lead;
        qsizetype tail = raw.size();
        while (tail > lead && isBlank(raw[tail - 1]))
            --tail;
        if (tail < raw.size())
            deleteRange(RichEditInfo, static_cast<int>(tail), static_cast<int>(raw.size()));
        if (lead > 0)
            deleteRange(RichEditInfo, 0, static_cast<int>(lead));
    }
    if (TrimMode == 1 || TrimMode == 2)
        while (TrimTrailingPunct()) {
        }
    if (FormInstrument && FormInstrument->SourceKind == 0)
        RemoveStyleGarbage(RichEditInfo);
    return LabelOf(RichEditInfo->Text());
}

void TFormEdit::SaveContent(TMyData* data)
{
    data->Content.clear();
    data->Content = RichEditInfo->RtfText();
}

void TFormEdit::RemoveStyleGarbage(bw::TRichEdit* edit)
{
    static const char* const runs[] = {
        "обычныйтерминсписокопределенийадресцитатыформатированныйконецформыначалоформы",
        "терминсписокопределенийадресацитатыготовый",
        "обычныйтерминсписокопределенийадресцитатыформатированный",
        "обычный",
    };
    for (const char* run : runs)
        RemoveStyleLine(edit, QString::fromUtf8(run));
}

bool TFormEdit::RemoveStyleLine(bw::TRichEdit* edit, const QString& run)
{
    const QString raw = rawText(edit);
    qsizetype lineEnd = raw.indexOf(QChar(QChar::ParagraphSeparator));
    const qsizetype soft = raw.indexOf(QChar(QChar::LineSeparator));
    if (soft >= 0 && (lineEnd < 0 || soft < lineEnd))
        lineEnd = soft;
    if (lineEnd < 0)
        lineEnd = raw.size();
    // A style name is glued to the text that follows it ("ОбычныйЗаглавие", "Обычный1.").
    // A line in which the name stands anywhere as a word before a blank is text and is left
    // alone ("ОбычныйЗаглавие и обычный текст"); so is the short name followed by anything
    // but a letter or digit ("Обычный, но ...", "Обычный" alone on its line).
    QString first = raw.left(lineEnd).toLower();
    for (QChar& c : first)
        if (bw::text::isHiddenBlank(c))
            c = QLatin1Char(' ');  // a no-break space is a blank as well
    if (!first.startsWith(run) || first.contains(run + QLatin1Char(' ')))
        return false;
    const bool word = run.size() <= kShortestGluedRun;
    if (word && (first.size() == run.size() || !first.at(run.size()).isLetterOrNumber()))
        return false;
    if (first.size() > run.size()) {
        // The line keeps the rest, with its formatting.
        deleteRange(edit, 0, static_cast<int>(run.size()));
    } else {
        // Nothing but the style name: the whole line goes, with its break.
        deleteRange(edit, 0, static_cast<int>(std::min<qsizetype>(lineEnd + 1, raw.size())));
    }
    return true;
}

// --- The editor ----------------------------------------------------------------------------

void TFormEdit::selectAllWhenNothingSelected()
{
    if (RichEditInfo->SelLength() == 0)
        RichEditInfo->selectAll();
}

void TFormEdit::FormShow()
{
    BitBtnCase->setProperty("Tag", 0);
    if (EditedNode) {
        const QString category = EditedNode->Parent() ? EditedNode->Parent()->Text() : QString();
        setWindowTitle(QStringLiteral("Элемент <") + category + QStringLiteral(">"));
        RichEditInfo->Clear();
        RichEditInfo->SetRtfText(EditedNode->Data()->Content);
    }
    Result = -1;
    selectAllWhenNothingSelected();
    RichEditInfo->SetSelSize(12);
    RichEditInfo->SetSelection(0, 0);
    RichEditInfoSelectionChange();
    RichEditInfo->document()->setModified(false);
    RichEditInfo->setFocus();
}

void TFormEdit::bbOkClick()
{
    Result = 1;
    setModalResult(bw::mrOk);
}

void TFormEdit::bbCancelClick()
{
    Result = 0;
    setModalResult(bw::mrCancel);
}

void TFormEdit::FormClose(bw::CloseAction& action)
{
    if (!RichEditInfo->document()->isModified())
        return;
    if (Result == -1) {
        switch (bw::MessageBox(QStringLiteral("Сохранить изменения?"), QStringLiteral("Предупреждение"),
                               bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION | bw::MB_YESNOCANCEL)) {
        case bw::IDYES: Result = 1; break;
        case bw::IDNO: Result = 0; break;
        default: action = bw::CloseAction::None; return;
        }
    }
    if (Result == 1 && EditedNode) {
        EditedNode->SetText(GetCleanText());
        SaveContent(EditedNode->Data());
        // An edited value is a change of the project: without this it would be lost at exit.
        FormMain->Modified = 1;
    }
}

void TFormEdit::BitBtnCaseClick()
{
    selectAllWhenNothingSelected();
    const int start = RichEditInfo->SelStart();
    const int length = RichEditInfo->SelLength();
    if (length == 0)
        return;
    const bool upper = BitBtnCase->property("Tag").toInt() == 0;
    BitBtnCase->setProperty("Tag", upper ? 1 : 0);
    // Character by character, so every character keeps its own formatting.
    QTextCursor c(RichEditInfo->document());
    c.beginEditBlock();
    for (int pos = start; pos < start + length; ++pos) {
        c.setPosition(pos);
        c.setPosition(pos + 1, QTextCursor::KeepAnchor);
        const QString ch = c.selectedText();
        const QString changed = upper ? ch.toUpper() : ch.toLower();
        if (changed != ch && changed.size() == ch.size()) {
            const QTextCharFormat f = c.charFormat();
            c.insertText(changed, f);
        }
    }
    c.endEditBlock();
    RichEditInfo->SetSelection(start, length);
}

void TFormEdit::ComboBox1Change()
{
    // The chosen size is read first: selecting the text makes the box show the text's size.
    const int points = ComboBox1->currentText().toInt();
    const bool caretOnly = RichEditInfo->SelLength() == 0;
    const int caret = RichEditInfo->SelStart();
    selectAllWhenNothingSelected();
    RichEditInfo->SetSelSize(points);
    // The whole text took the size because nothing was selected: the caret goes back where
    // it was, so that what is typed next is added there and replaces nothing.
    if (caretOnly)
        RichEditInfo->SetSelection(caret, 0);
    // The operator goes on in the text, not in the box.
    RichEditInfo->setFocus(Qt::OtherFocusReason);
    RichEditInfoSelectionChange();  // the box showed the size the text had before
}

int TFormEdit::PointsOf(const QTextCharFormat& format) const
{
    const qreal size = format.fontPointSize();
    return size > 0 ? qRound(size) : RichEditInfo->font().pointSize();
}

void TFormEdit::RichEditInfoSelectionChange()
{
    const QTextCursor c = RichEditInfo->textCursor();
    // A caret shows the size of what is typed there. A selection shows the size of its
    // characters, whichever way it was made (a cursor's own format is that of the character
    // before its position, outside a selection made backwards), and nothing when they differ.
    int points = PointsOf(c.charFormat());
    bool mixed = false;
    if (c.hasSelection()) {
        const int from = c.selectionStart();
        const int to = c.selectionEnd();
        std::optional<int> seen;  // none while only line breaks are selected: the caret's size
        for (QTextBlock b = RichEditInfo->document()->findBlock(from); b.isValid() && b.position() < to && !mixed;
             b = b.next()) {
            for (auto it = b.begin(); !it.atEnd() && !mixed; ++it) {
                const QTextFragment piece = it.fragment();
                if (piece.position() >= to || piece.position() + piece.length() <= from)
                    continue;
                const int size = PointsOf(piece.charFormat());
                mixed = seen && *seen != size;
                seen = size;
            }
        }
        if (seen)
            points = *seen;
    }
    if (mixed) {
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setEditText(QString());
        return;
    }
    // A size that is not in the list makes no item the current one, and shows all the same.
    ComboBox1->setCurrentIndex(ComboBox1->findText(QString::number(points)));
    ComboBox1->setEditText(QString::number(points));
}

void TFormEdit::BitBtn1Click()
{
    const QString plain = RichEditInfo->document()->toRawText();
    RichEditInfo->Clear();
    RichEditInfo->setPlainText(QString(plain).replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n')));
    // setPlainText starts a new document: the value has changed all the same, so that a
    // save that follows stores it.
    RichEditInfo->document()->setModified(true);
}
