#include "export/UnitControl.h"

TFormControl* FormControl = nullptr;

TFormControl::TFormControl(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormControl"));
}
