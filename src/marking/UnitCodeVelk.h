// The form CodeVelk.
#pragma once

#include "platform/Forms.h"

class TFormCodeVelk : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormCodeVelk(QWidget* owner);
};

extern TFormCodeVelk* FormCodeVelk;
