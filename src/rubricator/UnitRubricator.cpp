/*
 * The rubricator dialog: a form of fixed width with the classification tree on the left, the list
 * of chosen rubrics on the right, three speed buttons in the gap between them and an OK/Cancel
 * panel along the bottom. The constructor builds every widget and connection, then calls
 * FormCreate, which fills the tree once from builtinTree. At each showing FormShow empties the
 * list and preselects the codes read from RubricNode's values. ">" and a double-click both go
 * through SelectRubric, which drops the entries the choice excludes before it appends the new one.
 * Tree items and list entries carry their numbers in DataRole, and SelectedRubrics returns the
 * list texts.
 */
#include "rubricator/UnitRubricator.h"

#include "platform/Modal.h"
#include "rubricator/core/Rubrics.h"
#include "shell/TreeNodes.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <optional>

namespace rb = bw::rubrics;

// Set by CreateForms and reset to null by DestroyForms.
TFormRubricator* FormRubricator = nullptr;

namespace {

// kClientHeight is also the form's maximum height; at full height each pane is 676 - 51 = 625 px
// high.
constexpr int kClientWidth = 970;
constexpr int kClientHeight = 676;
// On a small screen the form is lower; its panes keep room for a few titles.
constexpr int kLowestClientHeight = 400;  // the speed buttons end at 339
// The list starts at x 970 - 450 = 520, which leaves a 70 px gap where the speed buttons sit at x
// 460 to 509.
constexpr int kPaneWidth = 450;
constexpr int kPanelHeight = 51;
constexpr int kFormFontPixels = 13;
constexpr int kButtonFontPixels = 15;

// Returns a copy of base with its size given in pixels rather than points.
QFont pixelFont(const QFont& base, int pixels)
{
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

// Wraps long titles (up to 135 characters) to the width of their pane, so every title stays
// readable in full. The panes have a fixed width and a vertical scroll bar that is always
// shown, so the width an item gets is known before the form is first shown.
class WrapDelegate : public QStyledItemDelegate
{
public:
    // The view becomes the delegate's QObject parent, so the delegate is deleted with its view.
    explicit WrapDelegate(QAbstractItemView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    // The base class measures the item on a rect that is textWidth wide and one pixel high with
    // WrapText set, so the style wraps the text at the pane's width and returns the height of all
    // its lines.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem wrapped = option;
        wrapped.features |= QStyleOptionViewItem::WrapText;
        wrapped.rect = QRect(0, 0, textWidth(index), 1);
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    // Starts from the view's width less both frame edges and the scroll bar's hinted width, and in
    // a tree also subtracts one indentation step per level.
    int textWidth(const QModelIndex& index) const
    {
        int width = m_view->width() - 2 * m_view->frameWidth() - m_view->verticalScrollBar()->sizeHint().width();
        if (const auto* tree = qobject_cast<const QTreeView*>(m_view)) {
            int depth = 1;  // the root decoration takes one indentation step
            // Each valid ancestor adds a step: a subsection, whose parent is a section, gets depth
            // 2 and loses 2 * 19 = 38 px.
            for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
                ++depth;
            width -= depth * tree->indentation();
        }
        // Keeps the width at least 1 when the view is narrower than its frame and scroll bar.
        return qMax(width, 1);
    }

    // Not owned: the delegate is the view's child.
    QAbstractItemView* m_view;
};

}  // namespace

TFormRubricator::TFormRubricator(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormRubricator"));
    setWindowTitle(QStringLiteral("Рубрикатор Velk"));
    // A dialog whose title bar has only the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(pixelFont(font(), kFormFontPixels));
    // The width is fixed and the height may range from 400 to 676; the form starts at its largest.
    setFixedWidth(kClientWidth);
    setMinimumHeight(kLowestClientHeight);
    setMaximumHeight(kClientHeight);
    resize(kClientWidth, kClientHeight);

    // Sized here for the full height; resizeEvent recomputes the panes when the form is lower.
    const int paneHeight = kClientHeight - kPanelHeight;

    RubricatorTV = new QTreeWidget(this);
    RubricatorTV->setObjectName(QStringLiteral("RubricatorTV"));
    RubricatorTV->setGeometry(0, 0, kPaneWidth, paneHeight);
    RubricatorTV->setColumnCount(1);
    RubricatorTV->setHeaderHidden(true);
    // WrapDelegate subtracts this step once per level.
    RubricatorTV->setIndentation(19);
    RubricatorTV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RubricatorTV->setSelectionMode(QAbstractItemView::SingleSelection);
    RubricatorTV->setWordWrap(true);
    // Together with word wrap, long titles wrap onto more lines instead of being cut with an
    // ellipsis.
    RubricatorTV->setTextElideMode(Qt::ElideNone);
    RubricatorTV->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // WrapDelegate always subtracts the scroll bar's width; with a bar that only shows when
    // needed, the item widths it computes would be wrong whenever the bar is hidden.
    RubricatorTV->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The header is hidden, but its one section stretches, so the column fills the viewport that
    // WrapDelegate measures.
    RubricatorTV->header()->setStretchLastSection(true);
    RubricatorTV->setItemDelegate(new WrapDelegate(RubricatorTV));

    lbSelectRubrics = new QListWidget(this);
    lbSelectRubrics->setObjectName(QStringLiteral("lbSelectRubrics"));
    lbSelectRubrics->setGeometry(kClientWidth - kPaneWidth, 0, kPaneWidth, paneHeight);
    lbSelectRubrics->setSelectionMode(QAbstractItemView::SingleSelection);
    lbSelectRubrics->setWordWrap(true);
    lbSelectRubrics->setTextElideMode(Qt::ElideNone);
    lbSelectRubrics->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbSelectRubrics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lbSelectRubrics->setItemDelegate(new WrapDelegate(lbSelectRubrics));

    auto makeSpeedButton = [this](const QString& name, const QString& caption, int top) {
        auto* button = new bw::TSpeedButton(this);
        button->setObjectName(name);
        button->setText(caption);
        button->setAutoRaise(false);
        button->setGeometry(460, top, 49, 37);
        button->setTop(top);
        return button;
    };
    // ">" adds, "<" deletes the selected entry, "<<" empties the list; all three share the button
    // size and x position.
    sbAdd = makeSpeedButton(QStringLiteral("sbAdd"), QStringLiteral(">"), 176);
    sbDel = makeSpeedButton(QStringLiteral("sbDel"), QStringLiteral("<"), 240);
    sbDelAll = makeSpeedButton(QStringLiteral("sbDelAll"), QStringLiteral("<<"), 302);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, paneHeight, kClientWidth, kPanelHeight);
    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 0, kClientWidth, 4);

    const QFont buttonFont = pixelFont(font(), kButtonFontPixels);
    bbCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отменить"), Panel1);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setFont(buttonFont);
    // Without this, Cancel would become the default button while it has focus, and Enter would
    // cancel; bbOk stays the default, so Enter saves.
    bbCancel->setAutoDefault(false);
    bbCancel->setGeometry(847, 12, 97, 33);
    bbOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Сохранить"), Panel1);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setFont(buttonFont);
    bbOk->setDefault(true);
    bbOk->setGeometry(742, 12, 98, 33);

    // Keyboard order as the panes are laid out.
    setTabOrder(RubricatorTV, lbSelectRubrics);
    setTabOrder(lbSelectRubrics, bbOk);
    setTabOrder(bbOk, bbCancel);

    // A double-click on a tree item does the same as ">". Each lambda passes its widget as Sender,
    // and the slots never read it.
    connect(RubricatorTV, &QTreeWidget::itemDoubleClicked, this, [this] { sbAddClick(RubricatorTV); });
    connect(sbAdd, &QToolButton::clicked, this, [this] { sbAddClick(sbAdd); });
    connect(sbDel, &QToolButton::clicked, this, [this] { sbDelClick(sbDel); });
    connect(sbDelAll, &QToolButton::clicked, this, [this] { sbDelAllClick(sbDelAll); });
    connect(bbOk, &QPushButton::clicked, this, [this] { setModalResult(bw::mrOk); });
    connect(bbCancel, &QPushButton::clicked, this, [this] { setModalResult(bw::mrCancel); });

    // Runs last, once in the form's lifetime, after RubricatorTV exists.
    FormCreate();
}

// Only the heights follow the form: at the lowest height of 400 the panes are 349 px high and the
// panel starts at y 349. The widths and x positions stay as the constructor set them.
void TFormRubricator::resizeEvent(QResizeEvent* event)
{
    bw::TForm::resizeEvent(event);
    const int paneHeight = height() - kPanelHeight;
    RubricatorTV->setGeometry(0, 0, kPaneWidth, paneHeight);
    lbSelectRubrics->setGeometry(kClientWidth - kPaneWidth, 0, kPaneWidth, paneHeight);
    Panel1->setGeometry(0, paneHeight, kClientWidth, kPanelHeight);
}

void TFormRubricator::FormCreate()
{
    // The classification comes sorted by title: the tree itself does not sort, so that the
    // Russian order (with "Ё" among the "Е") holds.
    const rb::RubricTree tree = rb::builtinTree();
    // The items are built without a view and added in a single call once all are complete.
    QList<QTreeWidgetItem*> sections;
    sections.reserve(qsizetype(tree.sections().size()));
    for (const rb::RubricSection& section : tree.sections()) {
        // A section item stores its section number and a subsection item only its own number;
        // NodeCode combines the two.
        auto* sectionItem = new QTreeWidgetItem(QStringList{section.title});
        sectionItem->setData(0, DataRole, section.data);
        for (const rb::RubricNode& subsection : section.subsections) {
            auto* item = new QTreeWidgetItem(sectionItem, QStringList{subsection.title});
            item->setData(0, DataRole, subsection.data);
        }
        sections << sectionItem;
    }
    RubricatorTV->addTopLevelItems(sections);
}

// A section gives data * 100, a subsection gives parent data * 100 + its own: section 2 gives 200,
// and its subsection 21 gives 221.
int TFormRubricator::NodeCode(const QTreeWidgetItem* node)
{
    const QTreeWidgetItem* parent = node->parent();
    return rb::nodeCode(parent ? std::optional<int>(parent->data(0, DataRole).toInt()) : std::nullopt,
                        node->data(0, DataRole).toInt());
}

// A linear scan over every item on each lookup.
QTreeWidgetItem* TFormRubricator::NodeOfCode(int code) const
{
    // In display order: each section, then its subsections.
    for (int s = 0; s < RubricatorTV->topLevelItemCount(); ++s) {
        QTreeWidgetItem* section = RubricatorTV->topLevelItem(s);
        if (NodeCode(section) == code)
            return section;
        for (int c = 0; c < section->childCount(); ++c)
            if (NodeCode(section->child(c)) == code)
                return section->child(c);
    }
    return nullptr;
}

// Removes rows from the last to the first, so that takeItem does not shift rows still to be
// checked. Choosing 221 removes 221 and 200; choosing 200 removes 200 to 299. The new entry always
// goes at the end, so choosing a rubric again moves it there.
void TFormRubricator::SelectRubric(QTreeWidgetItem* node)
{
    const int code = NodeCode(node);
    for (int row = lbSelectRubrics->count() - 1; row >= 0; --row)
        if (rb::choiceRemoves(code, lbSelectRubrics->item(row)->data(DataRole).toInt()))
            delete lbSelectRubrics->takeItem(row);
    auto* entry = new QListWidgetItem(rb::entryText(code, node->text(0)), lbSelectRubrics);
    entry->setData(DataRole, code);
}

void TFormRubricator::FormShow()
{
    // Choices from an earlier showing are dropped, even when that showing was cancelled.
    lbSelectRubrics->clear();
    RubricatorTV->collapseAll();
    // A subsection selected at the last showing is hidden now: the selection goes to its
    // section, as it does when the operator collapses the section, so that ">" never adds
    // a rubric that cannot be seen.
    if (QTreeWidgetItem* current = RubricatorTV->currentItem(); current && current->parent())
        RubricatorTV->setCurrentItem(current->parent());
    // With no field node, the list stays empty and the tree stays collapsed.
    if (!RubricNode)
        return;
    for (int i = 0; i < RubricNode->Count(); ++i) {
        // A label that gives no code, or a code with no node in the tree, is skipped without a
        // message.
        const std::optional<int> code = rb::storedValueCode(RubricNode->Item(i)->Text());
        if (!code)
            continue;
        QTreeWidgetItem* found = NodeOfCode(*code);
        if (!found)
            continue;
        // The node's section is expanded and the tree scrolls to it, so every preselected rubric
        // is visible. SelectRubric turns two values with one code into a single entry.
        if (QTreeWidgetItem* parent = found->parent())
            parent->setExpanded(true);
        found->setExpanded(true);
        RubricatorTV->scrollToItem(found);
        SelectRubric(found);
    }
}

// Both conditions must hold: a current item that is not selected adds nothing.
void TFormRubricator::sbAddClick(QObject* Sender)
{
    if (QTreeWidgetItem* node = RubricatorTV->currentItem(); node && node->isSelected())
        SelectRubric(node);
}

void TFormRubricator::sbDelClick(QObject* Sender)
{
    // The list allows single selection, so there is at most one item here.
    const QList<QListWidgetItem*> selected = lbSelectRubrics->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem hands the item over to the caller, and delete frees it.
    delete lbSelectRubrics->takeItem(lbSelectRubrics->row(selected.first()));
    // The view would select the next entry by itself: the next "<" would then delete an
    // entry the operator never chose.
    lbSelectRubrics->setCurrentRow(-1);
}

void TFormRubricator::sbDelAllClick(QObject* Sender)
{
    lbSelectRubrics->clear();
}

// Returns the texts, not the codes, in the order of choice, with any rubric chosen again at the
// end.
QStringList TFormRubricator::SelectedRubrics() const
{
    QStringList lines;
    lines.reserve(lbSelectRubrics->count());
    for (int row = 0; row < lbSelectRubrics->count(); ++row)
        lines << lbSelectRubrics->item(row)->text();
    return lines;
}
