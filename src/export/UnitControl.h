// The confirmation dialog of an XML run: the key values of the issue or book, a warning
// when the last pages disagree, and the choice between saving the file and cancelling.
#pragma once

#include "platform/Forms.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

class TFormControl : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormControl(QWidget* owner);

    QTreeWidget* lvControl;  // caption and value of each parameter
    QLabel* Label1;          // the page-mismatch warning
    QPushButton* bbOk;
    QPushButton* bbCancel;

    // Page labels of the issue (book) and its last article when their last pages differ;
    // both empty otherwise. Every run sets them.
    QString IssuePages;
    QString LastArticlePages;

    // Appends a row: the parameter's caption and its value as plain text.
    void AddRow(const QString& caption, const QString& value);

    void FormShow() override;
    // Colours of a cell: silver for the caption, maroon for the value.
    void lvControlAdvancedCustomDrawSubItem(QTreeWidgetItem* item, int column);
    void bbOkClick();
    void bbCancelClick();
};

extern TFormControl* FormControl;
