// The about box.
#pragma once

#include "platform/Forms.h"

#include <QLabel>

// The three labels are public members, created and laid out by the constructor.
class TFormAbout : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* owner);

    QLabel* lbProduct;
    QLabel* lbVersion;
    QLabel* lbYear;
};

extern TFormAbout* FormAbout;
