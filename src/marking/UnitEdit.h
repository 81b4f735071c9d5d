// The value editor: a modal window over the rich edit RichEditInfo.
#pragma once

#include "platform/Forms.h"
#include "platform/TRichEdit.h"

class TFormEdit : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormEdit(QWidget* owner);

    bw::TRichEdit* RichEditInfo;
    int TrimMode = 0;  // label rule of the next stored value (author details)
};

extern TFormEdit* FormEdit;
