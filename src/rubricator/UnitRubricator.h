// The form Rubricator.
#pragma once

#include "platform/Forms.h"

class TFormRubricator : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormRubricator(QWidget* owner);
};

extern TFormRubricator* FormRubricator;
