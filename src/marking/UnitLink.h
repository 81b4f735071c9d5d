// The form Link.
#pragma once

#include "platform/Forms.h"

class TFormLink : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormLink(QWidget* owner);
};

extern TFormLink* FormLink;
