// The value editor: every value enters the document through its rich edit RichEditInfo,
// which cleans it, labels it and stores it as RTF; shown modally it edits one value.
#pragma once

#include "platform/Forms.h"
#include "platform/TRichEdit.h"

#include <QComboBox>
#include <QPushButton>

class TMyData;
class TTreeNode;

class TFormEdit : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormEdit(QWidget* owner);

    QWidget* Panel1;
    QPushButton* bbOk;
    QPushButton* bbCancel;
    QPushButton* Button1;
    QPushButton* BitBtnCase;
    QComboBox* ComboBox1;
    QPushButton* BitBtn1;
    bw::TRichEdit* RichEditInfo;

    int Result = 0;      // -1 while open, 1 save, 0 discard
    int TrimMode = 0;    // label rule: 0 none, 1 strip trailing punctuation, 2 the same keeping a dot
    TTreeNode* EditedNode = nullptr;

    // Cleans RichEditInfo in place and returns its label.
    QString GetCleanText();
    // Stores the RTF of RichEditInfo into the payload's Content.
    void SaveContent(TMyData* data);
    // Removes a paragraph-style-name prefix from the first line of a rich edit.
    static void RemoveStyleGarbage(bw::TRichEdit* edit);
    static bool RemoveStyleLine(bw::TRichEdit* edit, const QString& run);
    // The label of a plain text as the label rule makes it (steps 5 and 6).
    static QString LabelOf(const QString& text);

    void FormShow() override;
    void bbOkClick();
    void bbCancelClick();
    void BitBtnCaseClick();
    void ComboBox1Change();
    void BitBtn1Click();
    // The size box: the size of the selected characters (empty when they differ) or of what
    // is typed at the caret.
    void RichEditInfoSelectionChange();

protected:
    void FormClose(bw::CloseAction& action) override;
    // Esc closes with the result still open, so the save question runs.
    void EscapePressed() override { setModalResult(bw::mrCancel); }

private:
    // The size a character format shows, in points (the editor's own where it sets none).
    int PointsOf(const QTextCharFormat& format) const;
    // Deletes the trailing character when the trim mode says so; false when it stops.
    bool TrimTrailingPunct();
    void selectAllWhenNothingSelected();
};

extern TFormEdit* FormEdit;

// The label of an empty value, and the marker of "no value" everywhere.
inline const QString kNoData = QStringLiteral("нет данных");
