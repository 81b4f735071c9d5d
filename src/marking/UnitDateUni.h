// The universal date dialog: one or two years, a month, season or quarter for each of
// them, and the days a stored value brings along.
#pragma once

#include "platform/Forms.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <array>

namespace bw::unidate {
struct Fields;
}

class TFormDateUni : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormDateUni(QWidget* owner);

    QFrame* Panel1;
    QLabel* Label3;
    QLineEdit* Edit1;
    QLabel* Label1;
    QLineEdit* Edit2;
    QFrame* Bevel1;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QListWidget* CheckListBox1;
    QLabel* Label2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QListWidget* CheckListBox2;
    QListWidget* CheckListBox3;
    QPushButton* BB_Ok;
    QPushButton* bbCancel;

    // The universal date in and out. The caller sets it, shows the form modally and
    // reads it back; Cancel gives back the value the dialog was opened with.
    QString Value;
    // The state after the value was read in, which Cancel puts back.
    QString OldValue;
    QString OldYear1;
    QString OldYear2;
    QString OldDay1;
    QString OldDay2;
    int OldPage = 0;
    std::array<int, 12> OldMonths{};
    std::array<int, 4> OldSeasons{};
    std::array<int, 4> OldQuarters{};

    void FormCreate();
    void FormShow() override;
    // Reads Value into the edits, the active page and the check lists.
    void ParseValue();
    void Edit1KeyPress(QObject* Sender, QChar& Key);
    // A check set by the user: at most two items of a list may be checked.
    void CheckListBox1MouseUp(QObject* Sender, QListWidgetItem* item);
    void CheckListBox3MouseUp(QObject* Sender, QListWidgetItem* item);
    void BB_OkClick(QObject* Sender);
    void bbCancelClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FormClose(bw::CloseAction& action) override;
    void EscapePressed() override { bbCancelClick(this); }

private:
    void SaveState();
    void RestoreState();
    bw::unidate::Fields CurrentFields() const;
    void KeepAtMostTwoChecked(QListWidget* list, QListWidgetItem* item);

    // The codes the opened value gave its two dates (see bw::unidate::Fields).
    int m_openedCode1 = 0;
    int m_openedCode2 = 0;
};

extern TFormDateUni* FormDateUni;
