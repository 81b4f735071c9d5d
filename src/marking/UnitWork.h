// The form Work.
#pragma once

#include "platform/Forms.h"

class TFormWork : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormWork(QWidget* owner);
};

extern TFormWork* FormWork;
