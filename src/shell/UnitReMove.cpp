/*
 * A modal dialog that asks for an article's new position. Keys reach the edit through a filter
 * that lets only digits through among the printable characters. Each show clears the edit and puts
 * the range 1..Count, from the tree form's article count, in the label. Save closes with mrOk only
 * for a number in that range. Cancel, Esc and any other close put "0" in the edit, so a caller
 * that reads Edit1 afterwards finds 0 unless the dialog was confirmed.
 */
#include "shell/UnitReMove.h"

#include "platform/Modal.h"
#include "shell/UnitTree.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

TFormReMove* FormReMove = nullptr;

TFormReMove::TFormReMove(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormReMove"));
    setWindowTitle(QStringLiteral("Новый порядковый номер статьи"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(20);
    QFont f = Edit1->font();
    f.setBold(true);
    Edit1->setFont(f);
    Edit1->installEventFilter(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    bbOk = new QPushButton(QStringLiteral("Сохранить"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    // Enter in the edit presses Save.
    bbOk->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("Отменить"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    connect(bbOk, &QPushButton::clicked, this, &TFormReMove::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TFormReMove::bbCancelClick);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(Edit1, 1);
    row->addWidget(Label1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int TFormReMove::Count() const
{
    return FormTree->ArticleCount();
}

void TFormReMove::FormShow()
{
    Edit1->clear();
    Edit1->setFocus();
    // With 12 articles, the label reads "Значение [1-12]".
    Label1->setText(QStringLiteral("Значение [1-%1]").arg(Count()));
}

bool TFormReMove::eventFilter(QObject* watched, QEvent* event)
{
    // Only digits and backspace reach the edit among the typed characters.
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys with empty or non-printable text, such as arrows, Enter or Esc, pass through. A
        // printable key is swallowed unless it is a single digit.
        if (!text.isEmpty() && key->key() != Qt::Key_Backspace && text[0].isPrint()
            && !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')))
            return true;
    }
    return bw::TForm::eventFilter(watched, event);
}

void TFormReMove::bbOkClick()
{
    const QString text = Edit1->text();
    if (text.isEmpty()) {
        bw::MessageBox(QStringLiteral("Введите новый номер!"), QStringLiteral("Предупреждение"),
                       bw::MB_TASKMODAL | bw::MB_ICONQUESTION);
        Edit1->setFocus();
        return;
    }
    // A pasted text or a number beyond the integer range is refused like any other bad value.
    bool ok = false;
    const int value = text.toInt(&ok);
    // With Count 12: "12" passes, while "13", "0" or "00" are refused and the edit keeps the
    // focus.
    if (!ok || value == 0 || value > Count()) {
        bw::MessageBox(QStringLiteral("Недопустимое значение!"), QStringLiteral("Ошибка"),
                       bw::MB_TASKMODAL | bw::MB_ICONSTOP);
        Edit1->setFocus();
        return;
    }
    setModalResult(bw::mrOk);
}

void TFormReMove::bbCancelClick()
{
    // Leaves "0" before closing, as every exit other than Save does.
    Edit1->setText(QStringLiteral("0"));
    setModalResult(bw::mrCancel);
}

void TFormReMove::done(int result)
{
    // Closed from the title bar or the window manager: a number typed before moves nothing.
    if (result != bw::mrOk)
        Edit1->setText(QStringLiteral("0"));
    bw::TForm::done(result);
}
