// The marking panel: six panels of field buttons; the main window hosts one at a time.
#pragma once

#include "marking/core/FieldCatalogue.h"
#include "platform/Forms.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QMenu>

class TTreeNode;
class TTreeView;

class TFormInstrument : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormInstrument(QWidget* owner);

    // --- State of the last capture (UnitInstrumentEngine.cpp) --------------------------
    int AppendMode = 0;      // the Ctrl key was down at the last mouse-down on a marking button
    QString LastFileName;    // last file chosen in a file dialog of a field
    int TextOnly = 0;        // paste the captured clipboard as plain text
    QWidget* SourceWnd = nullptr;  // where the selection came from (focus goes back there)
    int SourceKind = 0;      // -1 rich-text page, 0 web page, 1 Word or RTF document, 2 PDF

    // --- The marking engine ------------------------------------------------------------
    // Mouse-down on a marking button: remember Ctrl, copy the active source's selection.
    void sbVolumeMouseDown(QObject* Sender);
    QWidget* CopySelection();
    void SaveFocusSource();
    void RestoreFocus(QWidget* w);
    // Tree operations on the current tree.
    TTreeNode* FindNode(TTreeNode* parent, const QString& text, bool partial);
    TTreeNode* AddNode(TTreeNode* parent, const QString& text, int placeIndex);
    TTreeNode* AddValueNode(TTreeNode* parent, const QString& text, bool fromClipboard);
    TTreeNode* AppendToValueNode(TTreeNode* value);
    // The put rule of the text fields: the value from the clipboard goes into the category
    // key (under group, or a root), made with placeIndex when missing. Returns the value
    // node, or null when the operator cancelled.
    TTreeNode* PutValue(TTreeNode* group, const QString& key, int placeIndex, const QString& head);
    // 0 cancel, 1 replace, 2 append.
    int AskOperation(const QString& head, const QString& key, const QString& oldLabel);
    void PopupForButton(QObject* Sender);

    QWidget* pInstrumentJournal;
    QWidget* pInstrumentJournalTitle;
    QWidget* pInstrumentBook;
    QWidget* pInstrumentBookTitle;
    QWidget* pInstrumentArticle;
    QWidget* pInstrumentAuthor;

    // Buttons the shell switches by name.
    bw::TSpeedButton* sbArtType;
    bw::TSpeedButton* sbArtText;
    bw::TSpeedButton* sbFiles;
    bw::TSpeedButton* sbBookArticleFiles;
    bw::TSpeedButton* sbLinkList;
    bw::TSpeedButton* sbAuthorUnion;
    QLabel* Image6;
    QComboBox* cbAuthor;
    QLabel* stFIOAuthor;

    // Any button of the catalogue by its component name (null when unknown).
    bw::TSpeedButton* Button(const QString& name) const { return m_buttons.value(name); }
    QMenu* Popup(const QString& name) const { return m_popups.value(name); }
    QWidget* PanelOf(bw::catalogue::Panel panel) const;

private:
    QWidget* makePanel(bw::catalogue::Panel panel);
    QHash<QString, bw::TSpeedButton*> m_buttons;
    QHash<QString, QMenu*> m_popups;

    // --- Field handlers (UnitInstrumentHandlers.cpp) ---------------------------------------
public:
    // Connects every button, popup item and the author list of the panels to its handler.
    void ConnectFieldHandlers();

    // Mouse-up wrappers of the capture buttons: the family, then the focus back to the source.
    void sbVolumeMouseUp(QObject* Sender);
    void sbJournalTitleMouseUp(QObject* Sender);
    void sbBookTitleMouseUp(QObject* Sender);
    void sbSubjectMouseUp(QObject* Sender);
    // The detail button's Tag is the trim mode of the value's label while it is put.
    void sbSurnameMouseUp(QObject* Sender);
    void sbListAuthorMouseUp(QObject* Sender);
    void sbLinkMouseUp(QObject* Sender);
    void sbLinkAvtoMouseUp(QObject* Sender);
    void sbLinkListMouseUp(QObject* Sender);

    // Families of the text fields; Sender is the pressed button.
    void Put_1_Any(QObject* Sender);
    void Put_JournalElement(QObject* Sender);
    void Put_BookElement(QObject* Sender);
    void Put_1_Lang_Any(QObject* Sender);
    void sbSurnameClick(QObject* Sender);
    void Put_Authors(QObject* Sender);

    // Buttons that open their popup; the items put the field (Sender is the menu item).
    void sbArtTypeClick(QObject* Sender);
    void sbArtCodeClick(QObject* Sender);
    void sbKeyWordsClick(QObject* Sender);
    void Put_CodeCountry(QObject* Sender);
    void Put_ArtType(QObject* Sender);
    void Put_BookType(QObject* Sender);
    void Put_ArtCode(QObject* Sender);
    void Put_BookCode(QObject* Sender);
    void Put_KeyWord(QObject* Sender);
    void Put_BookFile(QObject* Sender);

    // Fields edited in a dialog (also run by the tree window with the field's button).
    void sbJournalPagesClick(QObject* Sender);
    void sbDateUniClick(QObject* Sender);
    void sbISSNClick(QObject* Sender);
    void sbOperatorClick(QObject* Sender);
    void sbRubricatorClick(QObject* Sender);
    // The rubricator's answer on OK: the chosen lines ("code title"), in the order of choice,
    // replace the values of "Рубрики"; an empty list removes the field.
    void PutRubrics(const QStringList& chosen);
    void sbFilesClick(QObject* Sender);

    // Panel navigation.
    void sbJournalClick(QObject* Sender);
    void sbJournalUpClick(QObject* Sender);
    void sbBookClick(QObject* Sender);
    void sbBookUpClick(QObject* Sender);
    void sbAuthorClick(QObject* Sender);
    void spAuthorUpClick(QObject* Sender);

    // Authors.
    void sbAuthorUnionClick(QObject* Sender);
    void cbAuthorChange(QObject* Sender);
    void cbAuthorClick(QObject* Sender);
    void FillAuthorList();
    void ShowAuthorName();

private:
    // The author node of a cbAuthor item, or null when it is no longer a root of the tree.
    TTreeNode* AuthorOfItem(int index) const;
    // The first number above every "Автор [N]" of the current tree.
    int NextAuthorNumber() const;
    // Book and article files: "Файлы" > type > value, asking before a value is replaced.
    void PutFile(const QString& rootKey, const QString& type, const QString& value, int rootTop, int typeTop);
    // Shared body of the four dialog fields: the dialog edits value, the field's text.
    void PutDialogValue(TTreeNode* category, QObject* Sender, bw::TForm* dialog, QString& value, bool emptyRemoves);
    void PutCodeInCaption(QObject* Sender, const QString& partialKey, const char* button, bool withName);
    void PutCodeValue(QObject* Sender, const char* button);
    // Merges author i with author i + A/2; offered after an author list when asked is false.
    void UnionAuthors(bool offered);
    void HostPanel(QWidget* panel);
    using Handler = void (TFormInstrument::*)(QObject*);
    // A capture still copying when its button is released: the family runs once it is done.
    void RunAfterCapture(Handler family, QObject* Sender);
    bool m_capturing = false;
    QObject* m_captureButton = nullptr;  // the button whose capture is running
    QObject* m_ignoredPress = nullptr;   // pressed during a capture: its release does nothing
    Handler m_pendingFamily = nullptr;
    QObject* m_pendingSender = nullptr;
};

extern TFormInstrument* FormInstrument;
