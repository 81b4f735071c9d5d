#include "marking/UnitDateUni.h"

TFormDateUni* FormDateUni = nullptr;

TFormDateUni::TFormDateUni(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormDateUni"));
}
