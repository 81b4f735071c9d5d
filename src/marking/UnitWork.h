// The work bench: a hidden form whose rich edit splits a selected list (authors,
// keywords) into one item per line and hands the items out through the clipboard, so
// that each keeps its formatting when it becomes a value.
#pragma once

#include "platform/Forms.h"
#include "platform/TRichEdit.h"

class TFormWork : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormWork(QWidget* owner);

    bw::TRichEdit* RichEditWork;

    // Splits the list in E at the separator, one item per line, and returns the number
    // of items. With cleanNames the items are persons' names: " и ", " & " and " and "
    // separate names too, and footnote marks, digits and stray signs are removed.
    int SplitList(bw::TRichEdit* E, QChar S, bool cleanNames);
    // Line 0 of RichEditWork goes to the clipboard and is removed; returns its text.
    QString TakeFirstLine();
    // The surname of line 0 goes to the clipboard and is cut from the line.
    QString TakeSurname();
    // The rest of line 0 (the initials) goes to the clipboard and the line is removed.
    QString TakeInitials();
    // Every occurrence of T in E becomes the character c.
    void ReplaceWithChar(bw::TRichEdit* E, const QString& T, QChar c);

private:
    // Copies the selection of RichEditWork (formatting and text) and returns the
    // clipboard's text; an empty selection leaves the clipboard empty.
    QString CopySelection(int from, int to);
};

extern TFormWork* FormWork;
