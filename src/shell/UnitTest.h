// A window with one memo; created at start-up with the others, nothing shows it.
#pragma once

#include "platform/Forms.h"

#include <QPlainTextEdit>

class TFormTest : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormTest(QWidget* owner);

    QPlainTextEdit* Memo1;
};

extern TFormTest* FormTest;
