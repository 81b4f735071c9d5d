// The ISSN or journal-code dialog: an ISSN of 4 + 4 characters, or the service's own
// journal code "9999" followed by four digits.
#pragma once

#include "platform/Forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

class TFormCodeVelk : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormCodeVelk(QWidget* owner);

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QLineEdit* Edit1;
    QLabel* Label1;
    QLineEdit* Edit2;
    QWidget* TabSheet2;
    QLabel* Label3;
    QLabel* Label2;
    QLineEdit* Edit3;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    // The ISSN or code in and out (8 characters, or "9999" alone). The caller sets it,
    // shows the form modally and reads it back; Cancel leaves it as the caller set it.
    QString Value;

    void FormCreate();
    void FormShow() override;
    void Edit1KeyPress(QObject* Sender, QChar& Key);
    void Edit3KeyPress(QObject* Sender, QChar& Key);
    void Edit1KeyUp(QObject* Sender);
    void bbOkClick(QObject* Sender);
    void bbCancelClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void EscapePressed() override { bbCancelClick(this); }
};

extern TFormCodeVelk* FormCodeVelk;
