// The error list of a check or XML run, and the run state the writers and previews
// share: the mode, the markup flag of the next value, the output being written, the
// counters and the helpers that find nodes and write values.
#pragma once

#include "export/core/RtfToText.h"
#include "platform/Forms.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTreeWidget>
#include <functional>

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

    // --- XML runs (XmlRunFrame.cpp, JournalWriter.cpp) --------------------------------
    // The delivery file of a journal issue in the run's Mode (1 check, 2 "unicode", 3
    // "ansi"), checked while it is written; saved in the start folder and shown in a tab,
    // then refused, confirmed and copied, or reported.
    void WriteJournalXml();

    // The run's clock, read once per run for <date> and the control sum.
    static std::function<QDateTime()> Clock;
    // Makes the page that shows the work file. Unset: a browser page, which the run
    // navigates to the file and waits for. A page of another class is only shown.
    static std::function<QWidget*(QWidget* owner)> MakeXmlPage;

    // A + B + A x B + month x day + cntnode + 1000000, where A is the number written by
    // the tens digits of seconds, minutes and hours and B the one written by the units
    // digits of hours, minutes and seconds.
    static int ControlSum(const QDateTime& time, int cntnode);
    // The node count of a run over the title tree and every article tree: each value
    // with data (a page range twice), each article type and country code category.
    static int CountNodes();
    // The last page of a page-range label: the text after its first "-"; a label of one
    // page is its own last page.
    static QString LastPage(const QString& pages);

    // Full-text file names seen twice in the last journal run.
    int DuplicateCount = 0;

    // What the frame of one writer run keeps between its steps.
    struct XmlRun
    {
        QString WorkFile;  // name in the start folder
        QString SaveName;  // proposed when the file is saved elsewhere
        int TabImage = 0;  // 7 check, 8 "unicode", 9 "ansi"
        int NodeCount = 0;
        QDateTime Time;
        int Sum = 0;
    };
    // Progress, node count, reset, work file and declaration; stem is the file stem of
    // the save name, kind "journal" or "book". False in a mode that writes no XML.
    bool BeginXmlRun(XmlRun& run, const QString& kind, const QString& stem, bool keepFileNames);
    // The operator card's date, node-count and control-sum lines, from one reading of Clock.
    void WriteRunCard(XmlRun& run, int level, const QString& countTag);
    // Compares the last page of the issue (book) with that of its last article: on a
    // difference the confirmation dialog gets both page labels and warning -1 is listed
    // with the page index and place given; otherwise the dialog's labels are cleared.
    void ComparePages(const QString& issuePages, const QString& issueLast, const QString& articlePages,
                      const QString& articleLast, int pageIndex, const QString& place);
    // Saves, shows and decides: the work file in the start folder, its tab, the control
    // sum in the tree window, the duplicate message, then refusal, confirmation or report.
    void FinishXmlRun(const XmlRun& run);

    // --- Book XML (BookWriter.cpp) ------------------------------------------------------
    // The delivery file of a book in the run's Mode (1 check, 2 "unicode", 3 "ansi"): the
    // title record and every article, checked while written, then saved, shown and
    // refused, confirmed and copied, or reported like the journal's.
    void WriteBookXml();

    // --- HTML previews (src/preview/) ---------------------------------------------------
    // Each writes one page of the document trees into Output (Mode 0), saves it in the
    // start folder and shows it in a new last tab of PageControlSource, in place of every
    // tab of the same caption.
    void PreViewTitleJournal();  // "view_title.html": the title record of an issue
    void PreViewTitleBook();     // "view_title.html": the title record of a book
    void PreViewArticle();       // "view_article.html": the article of the active page
    void PreViewIssue();         // "view_issue.html": the contents of an issue
    void PreViewContent();       // "view_content.html": the contents of a book
    // Makes the page that shows a preview. Unset: a browser page, which the run navigates
    // to the saved file and waits for. A page of another class is only shown.
    static std::function<QWidget*(QWidget* owner)> MakePreviewPage;

protected:
    void FormClose(bw::CloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
};

extern TFormError* FormError;
