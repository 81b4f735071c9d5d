#include "export/UnitError.h"

#include <QVBoxLayout>

TFormError* FormError = nullptr;

TFormError::TFormError(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormError"));
    setWindowTitle(QStringLiteral("Диагностика ошибок"));
    lvError = new QTreeWidget(this);
    lvError->setObjectName(QStringLiteral("lvError"));
    lvError->setRootIsDecorated(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvError);
}

bool TFormError::Docked() const
{
    return !isWindow();
}
