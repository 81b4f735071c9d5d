// The reference-list splitter: an article's list of references, taken from the source as
// one block, split into one reference per line, corrected by the operator and stored as
// the values of the article's "Ссылки" field, one value per line.
#pragma once

#include "platform/Forms.h"
#include "platform/TRichEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TFormLinkList : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormLinkList(QWidget* owner);

    bw::TRichEdit* RE_LinkList;
    QWidget* Panel1;
    QPushButton* bbSaveLinkParser;
    QPushButton* bbCancel;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLabel* Label1;
    QLineEdit* Edit1;  // hidden: puts a fixed text on the clipboard

    // Fills RE_LinkList from the clipboard (as the last capture took it) and splits it into
    // one reference per line; joins are marked red on yellow for review.
    void ParseLinkList();

    void FormShow() override;
    void RE_LinkListChange();
    void BitBtn1Click();
    void BitBtn2Click();
    void bbSaveLinkParserClick();
    void bbCancelClick();

protected:
    void EscapePressed() override { bbCancelClick(); }

private:
    // Inserts a fixed text at the caret of RE_LinkList through the clipboard.
    void InsertThroughClipboard(const QString& text);

    int Ready = 0;  // 1 once a list is split: the line count then follows the edits
};

extern TFormLinkList* FormLinkList;
