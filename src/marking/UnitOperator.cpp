#include "marking/UnitOperator.h"

TFormOperator* FormOperator = nullptr;

TFormOperator::TFormOperator(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormOperator"));
}
