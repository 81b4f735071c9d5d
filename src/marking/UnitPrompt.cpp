#include "marking/UnitPrompt.h"

TFormPrompt* FormPrompt = nullptr;

TFormPrompt::TFormPrompt(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormPrompt"));
}
