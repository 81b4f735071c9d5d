// The error list of a check or XML run, and the run state the writers and previews
// share: the mode, the markup flag of the next value, the output being written, the
// counters and the helpers that find nodes and write values.
#pragma once

#include "export/core/RtfToText.h"
#include "platform/Forms.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTreeWidget>

class TTreeNode;
class TTreeView;

// One row of the confirmation list: a parameter's caption and its value as plain text.
struct TControlRow
{
    QString Caption;
    QString Value;
};

class TFormError : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormError(QWidget* owner);

    QTreeWidget* lvError;

    // Item data of a row of lvError (column 0).
    static constexpr int PageIndexRole = Qt::UserRole;  // page of the tree window
    static constexpr int ImageRole = Qt::UserRole + 1;  // 5 error, 6 warning
    enum : int { imgError = 5, imgWarning = 6 };

    // --- Run state --------------------------------------------------------------------
    int ErrorCount = 0;
    int WarningCount = 0;
    int Mode = bw::rmPreview;  // TRunMode of the current or last run
    int ValueFlag = 0;         // TMarkupFlag of the next converted value only
    QByteArray Output;         // the document being written
    QStringList FileNames;     // full-text file names of one journal run, sorted
    int LastValueLength = 0;   // size of the last value WriteElement converted
    // Rows of the confirmation list, in writing order; the run frame shows them.
    QList<TControlRow> ControlRows;

    // Empties the list, the counters, the markup flag, the file names and the output.
    void ResetRun();

    // --- The list -------------------------------------------------------------------------
    // Appends a row: codes 1 and above are errors, 0 and below warnings; a magnitude
    // above 10 is a size limit in characters.
    void AddError(int pageIndex, const QString& place, int code);
    // Click, double click, and Enter on the list: the page of the selected row becomes
    // the active page of the tree window.
    void lvErrorDblClick();
    void lvErrorKeyDown(int key);
    bool Docked() const;

    // --- Writer helpers (ErrorHelpers.cpp) ---------------------------------------------
    // The first node containing caption among parent's children (the tree's top-level
    // nodes when parent is null).
    static TTreeNode* FindNode(TTreeView* tree, TTreeNode* parent, const QString& caption);
    // The node's next sibling (the tree's first top-level node when node is null) when
    // it contains caption; else null.
    static TTreeNode* FindNextSameNode(TTreeView* tree, TTreeNode* node, const QString& caption);
    // The field's first value (previous null), else the value after previous.
    static TTreeNode* GetValueNode(TTreeNode* field, TTreeNode* previous);
    // The text between the first "[" of the node's text and the next "]".
    static QString GetLangCode(const TTreeNode* node);

    // Writes text in the run's encoding.
    void WriteText(QByteArray& stream, const QString& text);
    // One line: indent of level x 2 blanks and open (when open is not empty), the node's
    // converted value, close over the value's final line break, CR LF.
    void WriteElement(int level, const QString& open, const QString& close, TTreeNode* node);
    // before, the node's converted value and after, without indent, then CR LF.
    void WriteBlock(const QString& before, TTreeNode* node, const QString& after);
    // Adds a row to the confirmation list.
    void AddControlRow(const QString& caption, TTreeNode* node);

    // The text trimmed of the characters at or below blank at both ends; the bytes
    // overload reads windows-1251 first. The result is text: WriteText encodes it.
    static QString AnsiToUtf8(const QString& text);
    static QString AnsiToUtf8(const QByteArray& ansi);
    static QString StripSpaces(const QString& text);

    // File-name stems from the title tree, as the XML save and the project's save-as
    // propose them: ISSN_year_volume_issue_ for a journal (strict: "_" without an ISSN
    // or a year), ISBN_ for a book.
    QString MakeJournalFileStem(int strict);
    QString MakeBookFileStem();

protected:
    void FormClose(bw::CloseAction& action) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // Size of the form when it floats.
    QSize m_undockSize{756, 392};
};

extern TFormError* FormError;
