/*
 * Builds the about dialog: product name in a larger bold font, version and year labels, all
 * centred above an OK button that closes the dialog with mrOk.
 */
#include "shell/UnitAbout.h"

#include "platform/Modal.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

// Global pointer to the about box; it starts as null.
TFormAbout* FormAbout = nullptr;

TFormAbout::TFormAbout(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    lbProduct = new QLabel(QStringLiteral("Brindlewick"), this);
    lbProduct->setObjectName(QStringLiteral("lbProduct"));
    QFont f = lbProduct->font();
    // The product title is made six points larger than the default label font and bold.
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    lbProduct->setFont(f);
    lbVersion = new QLabel(QStringLiteral("Версия 3.0"), this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    lbYear = new QLabel(QStringLiteral("2026"), this);
    lbYear->setObjectName(QStringLiteral("lbYear"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("bbOk"));
    connect(ok, &QPushButton::clicked, this, [this] { setModalResult(bw::mrOk); });
    auto* layout = new QVBoxLayout(this);
    for (QLabel* l : {lbProduct, lbVersion, lbYear}) {
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    layout->addWidget(ok, 0, Qt::AlignCenter);
    // SetFixedSize makes the dialog take exactly the size its layout asks for and stay at that
    // size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
