// The form Control.
#pragma once

#include "platform/Forms.h"

class TFormControl : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormControl(QWidget* owner);
};

extern TFormControl* FormControl;
