#include "marking/UnitWork.h"

TFormWork* FormWork = nullptr;

TFormWork::TFormWork(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormWork"));
}
