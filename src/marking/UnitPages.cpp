#include "marking/UnitPages.h"

TFormPages* FormPages = nullptr;

TFormPages::TFormPages(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormPages"));
}
