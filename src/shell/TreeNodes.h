// The document trees: a tree view whose every node owns exactly one payload (TMyData),
// freed with the node. Children are kept in ascending PlaceIndex by a stable sort.
#pragma once

#include "shell/Unitmydata.h"

#include <QTreeWidget>
#include <memory>

// Node images of ImageList2.
enum : int { imgSectionTab = 1, imgArticleTab = 2, imgField = 3, imgValue = 4 };

class TTreeNode : public QTreeWidgetItem
{
public:
    // The node takes ownership of data (which may be null until the creator hangs one).
    explicit TTreeNode(TMyData* data = nullptr);
    ~TTreeNode() override;

    QString Text() const { return text(0); }
    void SetText(const QString& text) { setText(0, text); }
    int ImageIndex() const { return m_image; }
    void SetImageIndex(int image);
    TMyData* Data() const { return m_data.get(); }
    void SetData(TMyData* data) { m_data.reset(data); }

    TTreeNode* Parent() const { return static_cast<TTreeNode*>(parent()); }
    int Count() const { return childCount(); }
    TTreeNode* Item(int index) const { return static_cast<TTreeNode*>(child(index)); }
    int Level() const;
    int Index() const;  // position among siblings
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;

    // A value node draws silver when empty ("нет данных") and red otherwise.
    QVariant data(int column, int role) const override;

private:
    std::unique_ptr<TMyData> m_data;
    int m_image = -1;
};

class TTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TTreeView(QWidget* parent = nullptr);

    int RootCount() const { return topLevelItemCount(); }
    TTreeNode* Root(int index) const { return static_cast<TTreeNode*>(topLevelItem(index)); }
    // Adds a node as the last child of parent (a root when parent is null).
    TTreeNode* AddChild(TTreeNode* parent, const QString& text, TMyData* data);
    TTreeNode* Selected() const;
    void Select(TTreeNode* node);
    // All nodes in item order (depth first, parents before children).
    QList<TTreeNode*> AllNodes() const;
    int NodeCount() const;
    // Deletes every node (each payload with its node), from the last in item order.
    void ClearNodes();
    // Stable sort of every sibling list by the compare handler, keeping expansion and
    // selection. Without a handler nodes compare by PlaceIndex.
    void SortByPlaceIndex();
    using CompareFn = int (*)(const TTreeNode* first, const TTreeNode* second);
    void SetCompare(CompareFn compare) { m_compare = compare; }
    // Does now what the tree has left for the event loop (its pending layout, updates and
    // the like, each waiting on a zero-length timer). A long read fills tree after tree
    // without returning to the loop; every timer left running makes each later timer's
    // start and stop search a longer list, so the reader settles a tree once it is filled.
    void RunPendingTimers();

Q_SIGNALS:
    void RightButtonDown(TTreeView* tree, QPoint position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Rows added to a hidden tree (an article page in the background, a project being
    // read) are laid out once when the tree is shown, not row by row.
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    CompareFn m_compare = nullptr;
};

// Text colour of a node: silver for an empty value, red for a filled one, none for fields.
QColor NodeTextColor(const TTreeNode* node);
