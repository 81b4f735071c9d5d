#include "rubricator/UnitRubricator.h"

TFormRubricator* FormRubricator = nullptr;

TFormRubricator::TFormRubricator(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormRubricator"));
}
