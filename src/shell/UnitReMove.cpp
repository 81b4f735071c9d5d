#include "shell/UnitReMove.h"

TFormReMove* FormReMove = nullptr;

TFormReMove::TFormReMove(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormReMove"));
}
