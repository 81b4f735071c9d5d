// The operator dialog: the organisation responsible for the markup and, optionally, the
// operator's name, stored as "organisation|name".
#pragma once

#include "platform/Forms.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TFormOperator : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormOperator(QWidget* owner);

    QLabel* Label2;
    QLineEdit* Edit1;
    QLabel* Label1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QFrame* Bevel1;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    // The operator in and out. The caller sets it, shows the form modally and reads it
    // back; Cancel leaves it as the caller set it.
    QString OperatorText;

    void FormCreate();
    void FormShow() override;
    void bbOkClick(QObject* Sender);
    void bbCancelClick(QObject* Sender);

protected:
    void EscapePressed() override { bbCancelClick(this); }
};

extern TFormOperator* FormOperator;
