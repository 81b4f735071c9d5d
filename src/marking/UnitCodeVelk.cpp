/*
 * Edits a value that is either an eight-character ISSN or a four-digit journal code stored after
 * the prefix "9999". FormShow splits Value into the edits and picks the tab. The event filter lets
 * only accepted characters reach the edits. bbOkClick checks the lengths on the current tab and
 * joins the edits back into Value before closing with mrOk. The tab that is current when Save is
 * pressed decides which of the two forms is stored; Cancel and Esc close with mrCancel and leave
 * Value as it was.
 */
#include "marking/UnitCodeVelk.h"

#include "marking/core/DialogValues.h"
#include "platform/Modal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

TFormCodeVelk* FormCodeVelk = nullptr;

namespace {

// Marks a stored value as a journal code rather than an ISSN: FormShow tests for it and bbOkClick
// puts it in front of the code.
const QString kCodePrefix = QStringLiteral("9999");

// Each edit holds one four-character half of the value; the width fits four wide letters plus 16
// pixels, so a full half stays visible.
QLineEdit* makeEdit(QWidget* parent, const QString& name, bool bold)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(4);
    if (bold) {
        QFont f = edit->font();
        f.setBold(true);
        edit->setFont(f);
    }
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 16);
    return edit;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

TFormCodeVelk::TFormCodeVelk(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormCodeVelk"));
    setWindowTitle(QStringLiteral("ISSS / Код Velk"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 95px; }"));

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    Edit1 = makeEdit(TabSheet1, QStringLiteral("Edit1"), true);
    Label1 = makeLabel(TabSheet1, QStringLiteral("Label1"), QStringLiteral(" _ "));
    Edit2 = makeEdit(TabSheet1, QStringLiteral("Edit2"), true);
    auto* issn = new QHBoxLayout(TabSheet1);
    issn->addStretch();
    issn->addWidget(Edit1);
    issn->addWidget(Label1);
    issn->addWidget(Edit2);
    issn->addStretch();
    PageControl1->addTab(TabSheet1, QStringLiteral(" ISSN "));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    Label3 = makeLabel(TabSheet2, QStringLiteral("Label3"), kCodePrefix);
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    Label2 = makeLabel(TabSheet2, QStringLiteral("Label2"), QStringLiteral(" _ "));
    Edit3 = makeEdit(TabSheet2, QStringLiteral("Edit3"), false);
    auto* code = new QHBoxLayout(TabSheet2);
    code->addStretch();
    code->addWidget(Label3);
    code->addWidget(Label2);
    code->addWidget(Edit3);
    code->addStretch();
    PageControl1->addTab(TabSheet2, QStringLiteral(" Код Velk "));

    // Key presses in all three edits pass through eventFilter, which drops the characters a field
    // refuses.
    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        edit->installEventFilter(this);

    bbOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Сохранить"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отменить"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setAutoDefault(false);
    connect(bbOk, &QPushButton::clicked, this, [this] { bbOkClick(bbOk); });
    connect(bbCancel, &QPushButton::clicked, this, [this] { bbCancelClick(bbCancel); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FormCreate();
}

void TFormCodeVelk::FormCreate()
{
    Value.clear();
}

void TFormCodeVelk::FormShow()
{
    // A code value opens the code tab with the four characters after the prefix, e.g. "99990123"
    // gives "0123", and the ISSN edits start empty.
    if (Value.startsWith(kCodePrefix)) {
        PageControl1->setCurrentIndex(1);
        Edit1->clear();
        Edit2->clear();
        Edit3->setText(Value.mid(4, 4));
        Edit3->setFocus();
        return;
    }
    // Anything else, the empty value included, is taken as an ISSN: "12345678" gives "1234" and
    // "5678", and a shorter value fills what it can.
    PageControl1->setCurrentIndex(0);
    Edit1->setText(Value.left(4));
    Edit2->setText(Value.mid(4, 4));
    Edit3->setText(kCodePrefix);
    Edit1->setFocus();
}

bool TFormCodeVelk::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Edit2 || watched == Edit3)) {
        QChar key;
        // A handler may null the character; a null key means it is refused, and returning true
        // consumes the event so the edit never receives it.
        if (bw::TypedChar(*static_cast<QKeyEvent*>(event), key)) {
            if (watched == Edit3)
                Edit3KeyPress(watched, key);
            else
                Edit1KeyPress(watched, key);
            if (key.isNull())
                return true;
        }
    } else if (event->type() == QEvent::KeyRelease && watched == Edit1) {
        // When the first half is full on key release, focus moves to the second half, so an ISSN
        // can be typed in one go.
        Edit1KeyUp(watched);
    }
    return bw::TForm::eventFilter(watched, event);
}

void TFormCodeVelk::Edit1KeyPress(QObject* Sender, QChar& Key)
{
    // Edit2 is routed here too, so both ISSN halves accept only what bw::IsDigitOrLatin accepts; a
    // nulled key is swallowed by eventFilter.
    if (!bw::IsDigitOrLatin(Key))
        Key = QChar();
}

void TFormCodeVelk::Edit3KeyPress(QObject* Sender, QChar& Key)
{
    if (!bw::IsDigitKey(Key))
        Key = QChar();
}

void TFormCodeVelk::Edit1KeyUp(QObject* Sender)
{
    // This is checked on release, after the edit has taken the character; maxLength 4 makes the
    // fourth character the last one.
    if (Edit1->text().size() == 4)
        Edit2->setFocus();
}

void TFormCodeVelk::bbOkClick(QObject* Sender)
{
    const QString caption = QStringLiteral("Предупреждение");
    const int flags = bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION | bw::MB_OK;
    if (PageControl1->currentIndex() != 0) {
        const QString code = Edit3->text();
        // An empty code is accepted and stores "9999" alone, and four characters store e.g.
        // "99990123"; one to three are refused with a warning.
        if (!code.isEmpty() && code.size() != 4) {
            bw::MessageBox(QStringLiteral("Формат кода Velk - 8 цифр!"), caption, flags);
            Edit3->setFocus();
            return;
        }
        Value = kCodePrefix + code;
    } else {
        // Both halves must be full; focus goes to the first short one, and Value stays unchanged.
        if (Edit1->text().size() != 4 || Edit2->text().size() != 4) {
            bw::MessageBox(QStringLiteral("Формат ISSN - 8 знаков!"), caption, flags);
            if (Edit1->text().size() != 4)
                Edit1->setFocus();
            else
                Edit2->setFocus();
            return;
        }
        // The halves are joined without a separator: "1234" and "5678" give "12345678".
        Value = Edit1->text() + Edit2->text();
    }
    setModalResult(bw::mrOk);
}

void TFormCodeVelk::bbCancelClick(QObject* Sender)
{
    // Value is not touched, so the caller reads back what it set.
    setModalResult(bw::mrCancel);
}
