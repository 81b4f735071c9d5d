// The page-range dialog: first page and last page of a title record or an article.
#pragma once

#include "platform/Forms.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TFormPages : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormPages(QWidget* owner);

    QLineEdit* Edit1;
    QLabel* Label1;
    QLineEdit* Edit2;
    QFrame* Bevel1;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    // The page range in and out: "125" or "125-131". The caller sets it, shows the form
    // modally and reads it back; Cancel leaves it as the caller set it.
    QString Value;

    void FormCreate();
    void FormShow() override;
    void Edit1KeyPress(QObject* Sender, QChar& Key);
    void Edit2KeyPress(QObject* Sender, QChar& Key);
    void bbOkClick(QObject* Sender);
    void bbCancelClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void EscapePressed() override { bbCancelClick(this); }
};

extern TFormPages* FormPages;
