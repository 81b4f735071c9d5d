// The tree window: the title tree and one tree per article, the only store of the document.
#pragma once

#include "platform/Forms.h"
#include "platform/TStatusBar.h"
#include "shell/TreeNodes.h"

#include <QMenu>
#include <QTabWidget>

class TPageArticle;

class TFormTree : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormTree(QWidget* owner);

    bw::TStatusBar* StatusBar1;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    TTreeView* TV_Title;
    QMenu* pmTV_Joutnal;
    QAction* N_DelNode;
    QAction* N_EditNode;
    QAction* N_FullCollapse;
    QAction* N_FullExpand;
    bw::TSpeedButton* sbCollaps;
    bw::TSpeedButton* sbExpand;
    QMenu* pmTree;
    QAction* NDelArticle;
    QAction* NPreViewHTML;
    QAction* N2;
    QAction* NReMoveArticle;
    QAction* N3;
    QAction* N4;
    QMenu* N_ChangeLang;
    QAction* N_ChangeRUS;
    QAction* N_ChangeENG;
    QAction* N_ChangeBEL;
    QAction* N_ChangeFRE;
    QAction* N_ChangeGER;
    QAction* N_ChangeGEO;
    QAction* N1;

    // The tree of the active page: TV_Title on the title page, else the article's tree.
    TTreeView* CurrentTree() const;
    static TTreeNode* SelectedNode(TTreeView* tree);
    // Brings the marking area and the article navigation in line with the active page.
    void UpdatePageView();
    void PageControl1Change();
    void AdjustArticlePanel();

    // Shared handlers of every document tree.
    void TV_TitleClick(TTreeView* tree);
    void TV_TitleMouseDown(TTreeView* tree, QPoint position);
    static int TV_TitleCompare(const TTreeNode* first, const TTreeNode* second);
    // Connects a tree (the title tree or an article's) to the shared handlers.
    void AttachTree(TTreeView* tree);

    // Article tabs (index 1..N); the article count is the page count less one.
    int ArticleCount() const { return PageControl1->count() - 1; }
    TPageArticle* Article(int index) const;
    // Switches the active page by code (the user's page-change handler does not run).
    void SetActivePage(int index);
    // Destroys every article tab with its tree and payloads; the title page becomes active
    // (the user's page-change handler does not run).
    void DeleteArticles();
    // Shows " Статей : N" in the status bar.
    void ShowArticleCount();

    bool Docked() const;
    void FormCreate();

    // While one lives, article tabs are added, removed and renamed in bulk: the tab strip
    // is laid out once, when the outermost one ends, rather than after every tab.
    class PageBatch
    {
    public:
        explicit PageBatch(TFormTree* tree);
        ~PageBatch();
        PageBatch(const PageBatch&) = delete;
        PageBatch& operator=(const PageBatch&) = delete;

    private:
        TFormTree* m_tree;
    };
    // Inside a batch, a tab that is not the current one can be left out of the strip's
    // layout until the batch ends: the strip lays out every tab once per added or removed
    // tab, and a tab left out costs it next to nothing. The batch puts them all back.
    void ParkTab(int index);

    // --- Commands of the tree popup, the tab-strip popup and the status-bar buttons ---
    // Show only the items that apply to the current tree and its selected node.
    void pmTV_JoutnalPopup();
    void pmTreePopup();
    // Deletes the selected field or value (after a question), with the fields it leaves empty.
    void N_DelNodeClick(QObject* Sender);
    // Edits the selected value with its field's dialog or the value editor (also a double click).
    void N_EditNodeClick(QObject* Sender);
    // Gives the selected field the language code of the clicked item (its first three characters).
    void N_ChangeRUSClick(QObject* Sender);
    void N_FullCollapseClick(QObject* Sender);
    void N_FullExpandClick(QObject* Sender);
    // The tab strip's commands are the main window's.
    void NPreViewHTMLClick(QObject* Sender);
    void NReMoveArticleClick(QObject* Sender);
    void NDelArticleClick(QObject* Sender);

    // Deletion steps: node and all its descendants, last child first, up to stop.
    void DeleteSubtree(TTreeNode* node, TTreeNode* stop);
    // Deletes node and then each ancestor while it is left without children.
    void DeleteEmptyAncestors(TTreeNode* node);
    // Before a numbered root ("Автор [n]", "Ссылка [n]") of an article goes, the numbered
    // roots after it move down by one.
    void RenumberSiblings(TTreeNode* node);

protected:
    void FormClose(bw::CloseAction& action) override;

private:
    // Frees one node with its payload, first dropping what other windows keep of it.
    void DeleteNode(TTreeNode* node);

    int RenumberDone = 0;
    int m_pageBatches = 0;
    bool m_tabStripHidden = false;
    bool m_tabStripHadFocus = false;
    QWidget* m_pageStack = nullptr;
    // The author list of the marking panel pointed at a node that has been deleted.
    bool m_authorListStale = false;
};

extern TFormTree* FormTree;
