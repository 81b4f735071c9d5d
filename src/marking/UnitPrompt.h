// The prompt that asks what to do with a field that already has a value.
#pragma once

#include "platform/Forms.h"

#include <QLabel>
#include <QPushButton>

class TFormPrompt : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormPrompt(QWidget* owner);

    QLabel* Label1;
    QLabel* Image1;
    QPushButton* Button1;  // replace
    QPushButton* Button2;  // append
    QPushButton* Button3;  // cancel
    QLabel* Label2;

    // 1 replace, 2 append, 0 cancel.
    int Choice = 0;

    void FormShow() override;
    void ButtonClick(QObject* Sender);
};

extern TFormPrompt* FormPrompt;
