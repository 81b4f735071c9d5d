// The small dialog that asks for an article's new position.
#pragma once

#include "platform/Forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TFormReMove : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormReMove(QWidget* owner);

    QLineEdit* Edit1;
    QLabel* Label1;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    // Number of articles the new position may take (1..Count).
    int Count() const;

    void FormShow() override;
    void bbOkClick();
    void bbCancelClick();

protected:
    void EscapePressed() override { bbCancelClick(); }
    // Only "Сохранить" ends the dialog with a position; every other way out is Cancel.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TFormReMove* FormReMove;
