/*
 * Lets the operator edit the stored operator string. FormShow splits OperatorText at its first
 * "|", putting the organisation in Edit1 and the name in Edit2. Ok joins the two edits back with
 * "|" into OperatorText and closes with mrOk. Cancel and Escape close with mrCancel and leave
 * OperatorText alone. The constructor builds the grid and button row, then calls FormCreate, which
 * empties OperatorText, so the first showing opens with both edits blank.
 */
#include "marking/UnitOperator.h"

#include "marking/core/DialogValues.h"
#include "platform/Modal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

TFormOperator* FormOperator = nullptr;

TFormOperator::TFormOperator(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormOperator"));
    setWindowTitle(QStringLiteral("Исполнитель"));
    // The title bar keeps only its title and no window buttons, so the dialog is closed through
    // Save, Cancel or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto makeLabel = [this](const QString& name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        return label;
    };
    auto makeEdit = [this](const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        // Each edit is at least 36 average characters wide. With the fixed-size layout below, this
        // minimum sets the dialog's width.
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 36);
        return edit;
    };
    Label2 = makeLabel(QStringLiteral("Label2"), QStringLiteral("Организация"));
    Edit1 = makeEdit(QStringLiteral("Edit1"));
    // Label1 stands between the two edits in row 1 and shows the separator that the stored text
    // uses.
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral(" | "));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label3 = makeLabel(QStringLiteral("Label3"), QStringLiteral("ФИО"));
    Edit2 = makeEdit(QStringLiteral("Edit2"));
    Label2->setBuddy(Edit1);
    Label3->setBuddy(Edit2);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    bbOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Сохранить"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отменить"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setAutoDefault(false);
    // The buttons are wired through lambdas, so the Sender is passed in by hand.
    connect(bbOk, &QPushButton::clicked, this, [this] { bbOkClick(bbOk); });
    connect(bbCancel, &QPushButton::clicked, this, [this] { bbCancelClick(bbCancel); });

    auto* fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addWidget(Label3, 0, 2);
    fields->addWidget(Edit1, 1, 0);
    fields->addWidget(Label1, 1, 1);
    fields->addWidget(Edit2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(Bevel1);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FormCreate();
}

void TFormOperator::FormCreate()
{
    OperatorText.clear();
}

void TFormOperator::FormShow()
{
    // Both edits are cleared for an empty OperatorText, so nothing typed at an earlier opening
    // shows.
    if (OperatorText.isEmpty()) {
        Edit1->clear();
        Edit2->clear();
    } else {
        // Without "|" the name typed at the last opening stays in its edit.
        const bw::SplitPair parts = bw::SplitAtFirst(OperatorText, QLatin1Char('|'));
        Edit1->setText(parts.first);
        if (parts.separated)
            Edit2->setText(parts.second);
    }
    Edit1->setFocus();
}

void TFormOperator::bbOkClick(QObject* Sender)
{
    // Both edit texts are joined as they stand, empty ones included.
    OperatorText = bw::JoinPair(Edit1->text(), Edit2->text(), QLatin1Char('|'));
    setModalResult(bw::mrOk);
}

void TFormOperator::bbCancelClick(QObject* Sender)
{
    setModalResult(bw::mrCancel);
}
