// The form LinkList.
#pragma once

#include "platform/Forms.h"

class TFormLinkList : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormLinkList(QWidget* owner);
};

extern TFormLinkList* FormLinkList;
