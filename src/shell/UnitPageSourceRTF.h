// A document page that shows an RTF or text file in a rich edit.
#pragma once

#include "platform/Forms.h"
#include "platform/TRichEdit.h"

#include <QFrame>

class TPageSourceRTF : public QWidget
{
    Q_OBJECT
public:
    explicit TPageSourceRTF(QWidget* owner);

    QFrame* Panel;
    bw::TSpeedButton* tbLastSelect;
    bw::TRichEdit* RichEdit;
    unsigned char FirstShow = 1;
    int LastSelStart = 0;   // 0-based start of the last selection taken by marking
    int LastSelLength = 0;

    QString Hint() const { return property("Hint").toString(); }
    void SetHint(const QString& hint) { setProperty("Hint", hint); }

    void tbLastSelectClick();

protected:
    void showEvent(QShowEvent* event) override;
};
