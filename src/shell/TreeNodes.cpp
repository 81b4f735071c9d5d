/*
 * Supplies the tree nodes, each owning one TMyData payload, and the tree view that holds them. A
 * node answers Level, Index and sibling questions by walking QTreeWidgetItem parent and child
 * lists, treating top-level items apart because they have no parent item. The view adds, selects,
 * lists depth-first and deletes nodes. It reorders every sibling list by a compare handler while
 * restoring expansion, current item and selection. For a hidden tree it swaps per-row layout for
 * one deferred layout, and RunPendingTimers flushes the zero-interval timers of the view, its
 * header and its viewport on demand.
 */
#include "shell/TreeNodes.h"

#include "platform/Icons.h"

#include <QAbstractEventDispatcher>
#include <QHeaderView>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QSet>
#include <algorithm>

namespace {
// NodeTextColor compares the whole node text against this exact string, so a value carrying any
// extra character counts as filled.
const QString kNoData = QStringLiteral("нет данных");

}  // namespace

// Returns an invalid QColor when the node has no payload or its FlagInfo is zero; data() reads an
// invalid colour as "keep the default colour". Otherwise the text alone decides: kNoData gives
// silver, any other text gives red.
QColor NodeTextColor(const TTreeNode* node)
{
    if (!node->Data() || node->Data()->FlagInfo == 0)
        return QColor();
    // Windows colours: silver 0xC0C0C0, red 0x0000FF (BGR).
    return node->Text() == kNoData ? QColor(0xC0, 0xC0, 0xC0) : QColor(0xFF, 0x00, 0x00);
}

TTreeNode::TTreeNode(TMyData* data)
    : m_data(data)
{
}

TTreeNode::~TTreeNode() = default;

// Keeps the number itself as well as the icon, because ImageIndex must return the number and the
// icon cannot be turned back into one.
void TTreeNode::SetImageIndex(int image)
{
    m_image = image;
    setIcon(0, bw::ImageList2(image));
}

// Counts parent links up to a top-level item, so a root is level 0 and each of its children is
// level 1.
int TTreeNode::Level() const
{
    int level = 0;
    for (const QTreeWidgetItem* p = parent(); p; p = p->parent())
        ++level;
    return level;
}

// A child asks its parent and a root asks its widget; a root that is in no widget reports 0. The
// const_cast is needed only because Qt's lookups take non-const pointers.
int TTreeNode::Index() const
{
    if (parent())
        return parent()->indexOfChild(const_cast<TTreeNode*>(this));
    return treeWidget() ? treeWidget()->indexOfTopLevelItem(const_cast<TTreeNode*>(this)) : 0;
}

// Looks one place past Index(): for the last of three children i is 3, which equals childCount, so
// the result is null. A root in no widget also gets null.
TTreeNode* TTreeNode::GetNextSibling() const
{
    const int i = Index() + 1;
    if (parent())
        return i < parent()->childCount() ? static_cast<TTreeNode*>(parent()->child(i)) : nullptr;
    QTreeWidget* t = treeWidget();
    return t && i < t->topLevelItemCount() ? static_cast<TTreeNode*>(t->topLevelItem(i)) : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
    // For the first sibling i is -1, and the early return means child(-1) or topLevelItem(-1) is
    // never asked.
    const int i = Index() - 1;
    if (i < 0)
        return nullptr;
    if (parent())
        return static_cast<TTreeNode*>(parent()->child(i));
    QTreeWidget* t = treeWidget();
    return t ? static_cast<TTreeNode*>(t->topLevelItem(i)) : nullptr;
}

// Only the foreground of column 0 is replaced, and only when NodeTextColor yields a colour. The
// colour is worked out on each request, so a new text or FlagInfo takes effect at the next repaint
// with no stored brush.
QVariant TTreeNode::data(int column, int role) const
{
    if (role == Qt::ForegroundRole && column == 0) {
        const QColor c = NodeTextColor(this);
        if (c.isValid())
            return c;
    }
    return QTreeWidgetItem::data(column, role);
}

TTreeView::TTreeView(QWidget* parent)
    : QTreeWidget(parent)
{
    // One column with a hidden header and no in-place editing. Qt's own sorting stays off because
    // sibling order is kept by SortByPlaceIndex.
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(19);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformRowHeights(true);
}

// Appends after the existing children without sorting, so a caller that needs PlaceIndex order
// calls SortByPlaceIndex afterwards. The new node takes ownership of data.
TTreeNode* TTreeView::AddChild(TTreeNode* parent, const QString& text, TMyData* data)
{
    auto* node = new TTreeNode(data);
    node->SetText(text);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

TTreeNode* TTreeView::Selected() const
{
    const QList<QTreeWidgetItem*> sel = selectedItems();
    // Single selection means at most one selected item; the first one is returned, or null when
    // nothing is selected.
    return sel.isEmpty() ? nullptr : static_cast<TTreeNode*>(sel.constFirst());
}

void TTreeView::Select(TTreeNode* node)
{
    // Null clears both the selection and the current item, so neither highlight nor keyboard focus
    // stays on an old node.
    if (!node) {
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    setCurrentItem(node);
    node->setSelected(true);
}

namespace {
// Pre-order: the item itself, then each child subtree in child order, which gives the
// parents-before-children order AllNodes promises.
void collect(QTreeWidgetItem* item, QList<TTreeNode*>& out)
{
    out << static_cast<TTreeNode*>(item);
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), out);
}
}  // namespace

// Builds a fresh list on every call by walking all nodes, so NodeCount also costs a full walk.
QList<TTreeNode*> TTreeView::AllNodes() const
{
    QList<TTreeNode*> out;
    for (int i = 0; i < topLevelItemCount(); ++i)
        collect(topLevelItem(i), out);
    return out;
}

int TTreeView::NodeCount() const
{
    return static_cast<int>(AllNodes().size());
}

void TTreeView::ClearNodes()
{
    const QList<TTreeNode*> nodes = AllNodes();
    // Walking the pre-order list backwards reaches every child before its parent. Deleting a
    // parent first would delete its children along with it and leave dangling pointers later in
    // the list.
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it)
        delete *it;  // leaves first: every payload is freed with its own node
}

namespace {
// Three-way compare on PlaceIndex giving -1, 0 or 1. It reads Data() unchecked, so every node
// compared this way must carry a payload.
int byPlaceIndex(const TTreeNode* a, const TTreeNode* b)
{
    return a->Data()->PlaceIndex < b->Data()->PlaceIndex ? -1 : a->Data()->PlaceIndex > b->Data()->PlaceIndex ? 1 : 0;
}

// True when no neighbouring pair compares greater. Equal neighbours count as ordered, so
// PlaceIndex 1, 2, 2, 5 passes and that list is not touched.
bool inOrder(const QList<QTreeWidgetItem*>& items, TTreeView::CompareFn compare)
{
    for (qsizetype i = 1; i < items.size(); ++i)
        if (compare(static_cast<TTreeNode*>(items[i - 1]), static_cast<TTreeNode*>(items[i])) > 0)
            return false;
    return true;
}

// Turns the three-way result into a less-than test; std::stable_sort keeps nodes with equal keys
// in the order they already had.
void stableSort(QList<QTreeWidgetItem*>& items, TTreeView::CompareFn compare)
{
    std::stable_sort(items.begin(), items.end(), [compare](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return compare(static_cast<TTreeNode*>(a), static_cast<TTreeNode*>(b)) < 0;
    });
}
}  // namespace

void TTreeView::SortByPlaceIndex()
{
    const CompareFn compare = m_compare ? m_compare : byPlaceIndex;
    // Taking items out of a view forgets their expansion and the selection: keep both.
    QSet<QTreeWidgetItem*> expanded;
    // The node list is taken once, before anything moves. It stays valid because items are only
    // taken out and put back, never deleted.
    const QList<TTreeNode*> nodes = AllNodes();
    for (TTreeNode* n : nodes)
        if (n->isExpanded())
            expanded.insert(n);
    TTreeNode* current = static_cast<TTreeNode*>(currentItem());
    TTreeNode* selected = Selected();
    bool moved = false;

    QList<QTreeWidgetItem*> roots;
    for (int i = 0; i < topLevelItemCount(); ++i)
        roots << topLevelItem(i);
    // Roots are taken out only when they are out of order, so an already sorted level keeps its
    // expansion untouched.
    if (!inOrder(roots, compare)) {
        while (topLevelItemCount() > 0)
            takeTopLevelItem(0);
        stableSort(roots, compare);
        addTopLevelItems(roots);
        moved = true;
    }
    for (TTreeNode* n : nodes) {
        // A list of zero or one child cannot be out of order.
        if (n->childCount() < 2)
            continue;
        QList<QTreeWidgetItem*> children;
        for (int i = 0; i < n->childCount(); ++i)
            children << n->child(i);
        if (inOrder(children, compare))
            continue;
        // takeChildren detaches all children at once; they are added back in sorted order.
        n->takeChildren();
        stableSort(children, compare);
        n->addChildren(children);
        moved = true;
    }
    // When nothing moved, expansion and selection are left exactly as they were.
    if (!moved)
        return;
    // Every node gets its remembered state back, including nodes whose own list never moved,
    // because taking out an ancestor collapses them too.
    for (TTreeNode* n : nodes)
        n->setExpanded(expanded.contains(n));
    if (current)
        setCurrentItem(current);
    clearSelection();
    if (selected)
        selected->setSelected(true);
}

void TTreeView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // A visible tree keeps the base behaviour, which lays out the new rows at once.
    if (isVisible()) {
        QTreeWidget::rowsInserted(parent, start, end);
        return;
    }
    // The base would restart a timer for every row, and each restart searches all the
    // timers of the program: with many hidden trees that grows with the document. One
    // full layout, scheduled once, covers every row added until the tree is shown.
    scheduleDelayedItemsLayout();
}

void TTreeView::RunPendingTimers()
{
    // A thread without an event dispatcher has no timers to run.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher)
        return;
    QObject* const parts[] = {this, header(), viewport()};
    for (QObject* part : parts) {
        // Each handler stops its own single-shot timer, as when the loop delivers it.
        const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(part);
        // The timer list is taken before any event is sent, so handlers that stop their own timer
        // do not disturb the walk.
        for (const QAbstractEventDispatcher::TimerInfo& timer : timers) {
            if (timer.interval != 0)
                continue;  // only work waiting for the loop, not a real delay
            QTimerEvent event(timer.timerId);
            QCoreApplication::sendEvent(part, &event);
        }
    }
}

void TTreeView::mousePressEvent(QMouseEvent* event)
{
    // Any press while the right button is held, even together with another button, goes to
    // RightButtonDown instead of the base. A right press therefore neither selects a node nor
    // moves the current item.
    if (event->buttons() & Qt::RightButton) {
        Q_EMIT RightButtonDown(this, event->position().toPoint());
        return;
    }
    QTreeWidget::mousePressEvent(event);
}
