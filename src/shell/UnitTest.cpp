/*
 * Builds a window whose only content is a memo filling it without margins, with line wrapping off
 * and both scroll bars always shown.
 */
#include "shell/UnitTest.h"

#include <QVBoxLayout>

TFormTest* FormTest = nullptr;

TFormTest::TFormTest(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormTest"));
    setWindowTitle(QStringLiteral("FormTest"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}
