/*
 * Asks how a new value should be stored, with three buttons. FormShow resets Choice to 0 and
 * focuses Button1. ButtonClick maps the clicked button to Choice (Button1 gives 1, Button2 gives
 * 2, anything else 0) and closes with mrOk for 1 or 2 and mrCancel for 0. The constructor leaves
 * Label1 (bold) and Label2 empty.
 */
#include "marking/UnitPrompt.h"

#include "platform/Modal.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

TFormPrompt* FormPrompt = nullptr;

TFormPrompt::TFormPrompt(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormPrompt"));
    setWindowTitle(QStringLiteral("Выбор операции."));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The question icon comes from the application style at 32 by 32 pixels.
    Image1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Button1 = new QPushButton(QStringLiteral("Заменить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Дописать в конец"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("Отменить"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // Each lambda captures its own button, so ButtonClick can tell which one was pressed.
    for (QPushButton* b : {Button1, Button2, Button3})
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(b); });

    auto* texts = new QVBoxLayout;
    texts->addWidget(Label1);
    texts->addWidget(Label2);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void TFormPrompt::FormShow()
{
    // Resetting here keeps a Choice from an earlier showing from carrying over.
    Choice = 0;
    Button1->setFocus();
}

void TFormPrompt::ButtonClick(QObject* Sender)
{
    // Button3, or any other sender, gives 0 and so mrCancel.
    Choice = Sender == Button1 ? 1 : Sender == Button2 ? 2 : 0;
    setModalResult(Choice == 0 ? bw::mrCancel : bw::mrOk);
}
