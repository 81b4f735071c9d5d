// The form Pages.
#pragma once

#include "platform/Forms.h"

class TFormPages : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormPages(QWidget* owner);
};

extern TFormPages* FormPages;
