#include "marking/UnitLinkList.h"

TFormLinkList* FormLinkList = nullptr;

TFormLinkList::TFormLinkList(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormLinkList"));
}
