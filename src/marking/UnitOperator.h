// The form Operator.
#pragma once

#include "platform/Forms.h"

class TFormOperator : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormOperator(QWidget* owner);
};

extern TFormOperator* FormOperator;
