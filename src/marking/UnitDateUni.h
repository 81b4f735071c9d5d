// The form DateUni.
#pragma once

#include "platform/Forms.h"

class TFormDateUni : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormDateUni(QWidget* owner);
};

extern TFormDateUni* FormDateUni;
