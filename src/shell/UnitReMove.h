// The form ReMove.
#pragma once

#include "platform/Forms.h"

class TFormReMove : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormReMove(QWidget* owner);
};

extern TFormReMove* FormReMove;
