#include "marking/UnitLink.h"

TFormLink* FormLink = nullptr;

TFormLink::TFormLink(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormLink"));
}
