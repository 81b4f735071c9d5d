#include "marking/UnitGroupSectoring.h"

TFormGroupSectoring* FormGroupSectoring = nullptr;

TFormGroupSectoring::TFormGroupSectoring(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormGroupSectoring"));
}
