#include "marking/UnitCodeVelk.h"

TFormCodeVelk* FormCodeVelk = nullptr;

TFormCodeVelk::TFormCodeVelk(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormCodeVelk"));
}
