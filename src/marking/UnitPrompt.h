// The form Prompt.
#pragma once

#include "platform/Forms.h"

class TFormPrompt : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormPrompt(QWidget* owner);
};

extern TFormPrompt* FormPrompt;
