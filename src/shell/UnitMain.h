// The main window: menus and tool bars, the source pages, the marking area at the
// right, the dock sites of the tree window and the error list, and the project's state.
#pragma once

#include "platform/Forms.h"
#include "platform/TStatusBar.h"
#include "platform/core/FileWriter.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <array>

class TTreeNode;
class TWebBrowser;

class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget* owner = nullptr);
    ~TFormMain() override;

    // --- Components -------------------------------------------------------------
    QToolBar* ToolBar1;  // text buttons dropping the menus down
    QMenuBar* MainMenu1; // holds the menus; never shown as a bar
    QWidget* Panel6;
    QToolBar* ToolBar2;  // icon buttons
    QLabel* pTypeProject;
    QWidget* Panel1;
    QDockWidget* PanelTree;  // dock site of the tree window: the left side only
    QWidget* PanelSource;
    bw::TStatusBar* StatusBarMain;
    QProgressBar* ProgressBar1;
    QWidget* Panel2;
    QWidget* PanelNavigate;
    QLabel* PanelNumArticle;
    QWidget* PanelLang;
    bw::TSpeedButton* sbLanguage;
    QLabel* ST_Language;
    QWidget* PanelInstrument;
    QScrollArea* psInstrument;
    QTabWidget* PageControlSource;
    QWidget* tsBrowser;
    QMainWindow* PanelPages;  // the source pages, with the error list's dock site below them
    QDockWidget* PanelError;  // dock site of the error list: the bottom of PanelPages only
    QMenu* PM_Language;
    QMenu* pmSource;

    // Menus (the menu's own action is the item) and their commands.
    QMenu* NProject;
    QAction* NNewProject_Journal;
    QAction* NNewProject_Book;
    QAction* NOpenProject;
    QAction* NSaveProject;
    QAction* NSaveProjectAs;
    QAction* NAutoSaveProject;
    QAction* NCNTNode;
    QAction* N_exit;
    QMenu* NSource;
    QAction* NSourceOpen;
    QAction* NURL;
    QAction* NRTF;
    QAction* N7;
    QAction* NSourceCloseAll;
    QMenu* NArticle;
    QAction* NArticleNew;
    QAction* NReMove;
    QAction* NArticleDelete;
    QAction* NAllDelete;
    QAction* NPreViewArticleHTML;
    QMenu* NVolume;
    QAction* NIssueNew;
    QAction* NGroupSectoring;
    QAction* NPreViewContent;
    QMenu* NXML;
    QAction* NFindError;
    QAction* NRunXML_UNICODE;
    QAction* NRunXML_ANSI;
    QAction* NMainSaveXML;
    QMenu* NView;
    QAction* NViewTree;
    QAction* NViewError;
    QMenu* NHelp;
    QAction* N14;
    QAction* NAbout;

    // Tool buttons of ToolBar2.
    QAction* tbNewProject;
    QAction* tbOpenProject;
    QAction* tbSaveProject;
    QAction* tbOpenSource;
    QAction* tbOpenURL;
    QAction* tbRTF;
    QAction* tbNewArticle;
    QAction* tbReMove;
    QAction* tbPreViewHTML;
    QAction* tbPreViewIssue;
    QAction* tbFindError;
    QAction* tbRunXML_unicode;
    QAction* tbRunXML_ansi;
    QAction* tbViewTree;

    // Article navigation.
    bw::TSpeedButton* sbFirstArticle;
    bw::TSpeedButton* sbPrevArticle;
    bw::TSpeedButton* sbNextArticle;
    bw::TSpeedButton* sbLastArticle;
    bw::TSpeedButton* SpeedButton1;

    // The URL browser on tsBrowser.
    QComboBox* cmbUrl;
    bw::TSpeedButton* sbGo;
    bw::TSpeedButton* sbOnlyText;
    QToolBar* ToolBarBrowser;
    QAction* tbBack;
    QAction* tbForward;
    QAction* tbStop;
    QAction* tbRefresh;
    QAction* tbHome;
    TWebBrowser* CppWB = nullptr;  // made on first use (UrlBrowser())
    QWidget* CppWBHost;

    // Source popup.
    QMenu* NScale;
    QList<QAction*> ZoomItems;
    QAction* NSourceClose;
    QAction* NSaveXML;
    QAction* NMoveToProject;

    // --- State the rest of the program reads and writes ---------------------------
    int AutoAuthorUnion = 0;
    QString TypeProject;
    QString StartDir;
    QString BaseCaption;
    QString ProjectFileName;
    QString LastXmlFileName;
    QString LastSourceFileName;
    int RtfCharsetFix = 0;
    unsigned char Modified = 0;
    std::array<TTreeNode*, 5> LevelNodes{};
    int PlatformId = 2;
    QWidget* BrowserDocWnd = nullptr;
    // The project file as this program last read or wrote it, and under which name: a
    // save over that file after another program changed it asks first.
    QString StampedFileName;
    bw::io::FileStamp StampedFile;

    // --- Start-up and closing -------------------------------------------------------
    void FormCreate();
    void FormShow();
    // The closing question; returns false when the window stays open.
    bool FormClose();
    void DeleteBrowserFlags(const QString& progId);
    void SetRtfProgIdFromDoc();

    // --- Dock sites -------------------------------------------------------------------
    // The operator drags either window out to float and back to its own site; each site
    // takes only its own form (tree window left, error list at the bottom of the pages).
    bool PanelTreeDockOver(QWidget* source) const;
    void PanelTreeDockDrop();
    bool PanelErrorDockOver(QWidget* source) const;
    void PanelErrorDockDrop();
    // Docks a form into its site (filling it) and shows both.
    void DockForm(QWidget* form, QDockWidget* site);
    // Fits a window into the available area of its screen: no larger than that area (but
    // never below its minimum size) and moved wholly inside it, frame and all. A dock site
    // that floats gets this as it comes out and again where the operator lets it go; the
    // main window as it opens and when it is restored from maximised.
    static void KeepOnScreen(QWidget* window);
    // The main window at its own size (1002 x 750) centred in an available area, fitted
    // into the area where that size does not fit.
    void PlaceOnScreen(const QRect& area);
    // The end of a run (a load, a save, an open): the status text and the progress bar are
    // emptied.
    void EndRunStatus();
    // A browser's progress in the progress bar; the engine's word on a load that has ended
    // already (loading false) leaves the bar empty.
    void ShowLoadProgress(bool loading, int progress, int progressMax);

    // --- Commands -----------------------------------------------------------------------
    void NViewTreeClick(QObject* Sender);
    void NViewErrorClick(QObject* Sender);
    // --- Project commands (UnitMainProject.cpp) ---------------------------------------
    void NNewProject_JournalClick(QObject* Sender);
    void NNewProject_BookClick(QObject* Sender);
    void tbNewProjectClick(QObject* Sender);
    // Shared body of the three new-project commands: the menu items choose the kind,
    // the tool button keeps it.
    void NewProject(QObject* Sender);
    void NOpenProjectClick(QObject* Sender);
    void NSaveProjectClick(QObject* Sender);
    void NSaveProjectAsClick(QObject* Sender);
    void NAutoSaveProjectClick(QObject* Sender);
    // The month node count (src/export/MonthTool.cpp): verifies the control sums of a
    // month's delivered "ansi" journal files and reports their number and node total.
    void NCNTNodeClick(QObject* Sender);
    // Offers to save a modified project, then clears it unless the user cancelled or the
    // save failed. Modified still set afterwards means the old project stays.
    void CloseProjectQuery(QObject* Sender);
    // Empties the document and forgets the file names; the kind and caption are the caller's.
    void ClearProject();

    // --- The project file (ProjectFile.cpp) ---
    // Writes the whole document; false (after saying why) when the file could not be
    // written, in which case the file on disk is left as it was. Over the open project's
    // file, when another program changed that file since this one last read or wrote it,
    // it asks first; false when the answer is No.
    bool SaveProjectFile(const QString& fileName, const QString& statusText);
    // Whether fileName may be replaced: true unless it is the open project's file, changed
    // on disk since, and the operator declines.
    bool ConfirmReplacingChangedFile(const QString& fileName);
    // Writes one section record and the node records of one tree, repairing each
    // value's content in place first.
    void WriteTreeSection(QByteArray& out, class TTreeView* tree, char tag, const QString& language);
    // Reads the file named by ProjectFileName into the emptied document; false (after
    // saying why) when it cannot be read at all.
    bool LoadProjectFile();
    // A title ('j') or article ('a') section record.
    void Open_TV(char tag, const QString& language, int pageCount);
    // One checked node record, added to the current tree under the last node of the
    // level above.
    TTreeNode* Open_NODE(int level, int image, int placeIndex, int flagInfo, const QString& text,
                         const QByteArray& content);
    void ShowFormatError(const QString& detail);
    // --- end of project commands ---------------------------------------------------------

    // --- Source pages (UnitMainSources.cpp) -----------------------------------------------
    void NSourceOpenClick(QObject* Sender);
    // The Hint (full path or URL) of every document page that has one, in page order.
    QStringList SourceDocumentPaths() const;
    void NSourceCloseClick(QObject* Sender);
    void NSourceCloseAllClick(QObject* Sender);
    void NURLClick(QObject* Sender);
    void cmbUrlKeyDown(int key);
    void sbGoClick(QObject* Sender);
    void tbBackClick(QObject* Sender);
    void tbForwardClick(QObject* Sender);
    void tbStopClick(QObject* Sender);
    void tbRefreshClick(QObject* Sender);
    void tbHomeClick(QObject* Sender);
    void CppWBCommandStateChange(int command, bool enable);
    void CppWBDocumentComplete();
    void CppWBProgressChange(int progress, int progressMax);
    void pmSourcePopup();
    void N100prClick(QObject* Sender);
    void NXMLClick();
    void NSaveXMLClick(QObject* Sender);
    void SaveXmlAs(const QString& name, const QString& suggestedName);
    void NMoveToProjectClick(QObject* Sender);
    void AddUrlToHistory(const QString& url);
    // The URL browser's control, made when the URL browser is first used.
    TWebBrowser* UrlBrowser();
    // Caption and Hint of a page of PageControlSource.
    QString PageCaption(int index) const;
    QString PageHint(int index) const;
    // --- end of source pages ------------------------------------------------------------------

    // --- Command dispatch, help and about (UnitMainDispatch.cpp) ---------------------------
    // Each run command writes FormError->Mode first, then calls the writer or preview
    // that fits the project kind (and, for the article preview, the active tree page).
    void NPreViewArticleHTMLClick(QObject* Sender);
    void NPreViewContentClick(QObject* Sender);
    void NFindErrorClick(QObject* Sender);
    void NRunXML_UNICODEClick(QObject* Sender);
    void NRunXML_ANSIClick(QObject* Sender);
    // Opens the help file of the start folder, or says that none is installed.
    void N14Click(QObject* Sender);
    void NAboutClick(QObject* Sender);
    void NGroupSectoringClick(QObject* Sender);
    // Closes the main window through its closing question.
    void N_exitClick(QObject* Sender);
    // --- end of command dispatch -----------------------------------------------------------

    // Articles and the language selector.
    void NArticleNewClick(QObject* Sender);
    void NArticleDeleteClick(QObject* Sender);
    void NAllDeleteClick(QObject* Sender);
    void NReMoveClick(QObject* Sender);
    void sbNextArticleClick(QObject* Sender);
    void sbPrevArticleClick(QObject* Sender);
    void sbFirstArticleClick(QObject* Sender);
    void sbLastArticleClick(QObject* Sender);
    void NVolumeClick(QObject* Sender);
    void NIssueNewClick(QObject* Sender);
    void sbLanguageClick(QObject* Sender);
    void sbLanguageMouseDown();
    void sbLanguageMouseUp();
    void N_RUSClick(QObject* Sender);
    // Number of pages after the title page whose Tag equals tag.
    int CountPagesWithTag(int tag) const;

    // The window caption for the project's kind and name.
    void UpdateCaption();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createMenus();
    void createToolBars();
    void createBody();
    void createBrowserPage();
    void connectCommands();
    void connectArticleCommands();
    void connectProjectCommands();
    void connectSourceCommands();
    void connectDispatchCommands();
    void renumberArticles();
    void stepTo(int page);
    QAction* addItem(QMenu* menu, const char* name, const QString& caption);
    QAction* addTool(const char* name, const QString& hint, const QString& glyph, QColor tile);
    bw::TSpeedButton* addNavButton(QWidget* parent, const char* name, const QString& hint, const QString& glyph);
    bool m_shown = false;
    // The window system frames the window only after it is shown, and restores a maximised
    // window's size after it reports the state: both are fitted again once they arrive.
    bool m_fitOnceFramed = false;
    bool m_fitAfterRestore = false;
    int m_errorPanelHeight = 96;
};

extern TFormMain* FormMain;

// Says plainly that a command is not available in this build.
void NotAvailableYet(const QString& command);
