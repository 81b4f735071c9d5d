// The form GroupSectoring.
#pragma once

#include "platform/Forms.h"

class TFormGroupSectoring : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormGroupSectoring(QWidget* owner);
};

extern TFormGroupSectoring* FormGroupSectoring;
