#include "marking/UnitEdit.h"

#include <QVBoxLayout>

TFormEdit* FormEdit = nullptr;

TFormEdit::TFormEdit(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormEdit"));
    RichEditInfo = new bw::TRichEdit(this);
    RichEditInfo->setObjectName(QStringLiteral("RichEditInfo"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RichEditInfo);
}
