#include "shell/UnitTree.h"

#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitOperator.h"
#include "marking/UnitPages.h"
#include "marking/core/FieldCatalogue.h"
#include "platform/Icons.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"

#include <QDockWidget>
#include <QComboBox>
#include <QEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <utility>

TFormTree* FormTree = nullptr;

namespace {

// The tab strip of the document pages. Qt lays out every tab after each change of the
// strip (a tab added, renamed or made current) and asks the style for each tab's size every
// time; with thousands of article tabs that made adding articles grow with their square.
// The sizes are kept here, one per tab: a tab's size depends only on its caption, whether
// it has an icon, its place in the row and whether it is the current one, and the style is
// asked again only when one of these has changed.
class PageTabBar : public QTabBar
{
public:
    explicit PageTabBar(QWidget* parent)
        : QTabBar(parent)
    {
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        // The shortened caption the strip measures for the smallest size is not kept.
        if (m_measuringMinimum || index < 0 || index >= count())
            return QTabBar::tabSizeHint(index);
        return known(index).full.get(*this, index, [&] { return QTabBar::tabSizeHint(index); });
    }

    QSize minimumTabSizeHint(int index) const override
    {
        if (index < 0 || index >= count())
            return QTabBar::minimumTabSizeHint(index);
        return known(index).minimum.get(*this, index, [&] {
            m_measuringMinimum = true;
            const QSize size = QTabBar::minimumTabSizeHint(index);
            m_measuringMinimum = false;
            return size;
        });
    }

    // Keeps the sizes beside their tabs; a size that lands beside another tab is only
    // asked for again.
    void tabInserted(int index) override
    {
        if (m_sizes.size() >= count())
            m_sizes.resize(count() - 1);
        if (index <= m_sizes.size())
            m_sizes.insert(index, Size());
        QTabBar::tabInserted(index);
    }

    void tabRemoved(int index) override
    {
        if (index < m_sizes.size())
            m_sizes.removeAt(index);
        QTabBar::tabRemoved(index);
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_sizes.clear();
        QTabBar::changeEvent(event);
    }

private:
    // One size of a tab with what it was measured for.
    struct Measured
    {
        QString text;
        bool icon = false;
        int place = -1;
        bool current = false;
        QSize size;

        template <class Measure>
        QSize get(const PageTabBar& bar, int index, Measure measure)
        {
            const QString nowText = bar.tabText(index);
            const bool nowIcon = !bar.tabIcon(index).isNull();
            const int nowPlace = bar.placeOf(index);
            const bool nowCurrent = index == bar.currentIndex();
            if (!size.isValid() || text != nowText || icon != nowIcon || place != nowPlace || current != nowCurrent) {
                size = measure();
                text = nowText;
                icon = nowIcon;
                place = nowPlace;
                current = nowCurrent;
            }
            return size;
        }
    };
    struct Size
    {
        Measured full;
        Measured minimum;
    };

    Size& known(int index) const
    {
        if (m_sizes.size() < count())
            m_sizes.resize(count());
        return m_sizes[index];
    }

    // 0 the only tab, 1 the first, 2 one in the middle, 3 the last.
    int placeOf(int index) const
    {
        const int n = count();
        return n == 1 ? 0 : index == 0 ? 1 : index == n - 1 ? 3 : 2;
    }

    mutable bool m_measuringMinimum = false;
    mutable QList<Size> m_sizes;
};

class PageControl : public QTabWidget
{
public:
    explicit PageControl(QWidget* parent)
        : QTabWidget(parent)
    {
        setTabBar(new PageTabBar(this));
    }
};

}  // namespace

TFormTree::TFormTree(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormTree"));
    setWindowTitle(QStringLiteral("Дерево элементов"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);

    // The last panel takes the rest of the row: it shows value counts and the control sum.
    StatusBar1 = new bw::TStatusBar({100, 90, -1}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panel(0)->setFrameShape(QFrame::NoFrame);
    StatusBar1->Panel(2)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    PageControl1 = new PageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TV_Title = new TTreeView(TabSheet1);
    TV_Title->setObjectName(QStringLiteral("TV_Title"));
    auto* sheetLayout = new QVBoxLayout(TabSheet1);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(TV_Title);
    {
        const QSignalBlocker block(PageControl1);
        PageControl1->addTab(TabSheet1, QStringLiteral("тл"));
    }

    auto item = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    pmTV_Joutnal = new QMenu(this);
    pmTV_Joutnal->setObjectName(QStringLiteral("pmTV_Joutnal"));
    N_EditNode = item(pmTV_Joutnal, "N_EditNode", QStringLiteral("Редактировать элемент"));
    N_ChangeLang = pmTV_Joutnal->addMenu(QStringLiteral("Сменить язык"));
    N_ChangeLang->setObjectName(QStringLiteral("N_ChangeLang"));
    N_ChangeRUS = item(N_ChangeLang, "N_ChangeRUS", QStringLiteral("RUS - русский"));
    N_ChangeENG = item(N_ChangeLang, "N_ChangeENG", QStringLiteral("ENG - английский"));
    N_ChangeBEL = item(N_ChangeLang, "N_ChangeBEL", QStringLiteral("BEL - белорусский"));
    N_ChangeFRE = item(N_ChangeLang, "N_ChangeFRE", QStringLiteral("FRE- французский"));
    N_ChangeGER = item(N_ChangeLang, "N_ChangeGER", QStringLiteral("GER - немецкий"));
    N_ChangeGEO = item(N_ChangeLang, "N_ChangeGEO", QStringLiteral("GEO - грузинский"));
    N1 = pmTV_Joutnal->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    N_DelNode = item(pmTV_Joutnal, "N_DelNode", QStringLiteral("Удалить элемент"));
    N4 = pmTV_Joutnal->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    N_FullCollapse = item(pmTV_Joutnal, "N_FullCollapse", QStringLiteral("Свернуть дерево"));
    N_FullExpand = item(pmTV_Joutnal, "N_FullExpand", QStringLiteral("Развернуть дерево"));

    pmTree = new QMenu(this);
    pmTree->setObjectName(QStringLiteral("pmTree"));
    NPreViewHTML = item(pmTree, "NPreViewHTML", QStringLiteral("Просмотр статьи"));
    N2 = pmTree->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    NReMoveArticle = item(pmTree, "NReMoveArticle", QStringLiteral("Переместить статью"));
    N3 = pmTree->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    NDelArticle = item(pmTree, "NDelArticle", QStringLiteral("Удалить статью"));
    using Handler = void (TFormTree::*)(QObject*);
    const std::pair<QAction*, Handler> commands[] = {
        {NPreViewHTML, &TFormTree::NPreViewHTMLClick},
        {NReMoveArticle, &TFormTree::NReMoveArticleClick},
        {NDelArticle, &TFormTree::NDelArticleClick},
        {N_EditNode, &TFormTree::N_EditNodeClick},
        {N_ChangeRUS, &TFormTree::N_ChangeRUSClick},
        {N_ChangeENG, &TFormTree::N_ChangeRUSClick},
        {N_ChangeBEL, &TFormTree::N_ChangeRUSClick},
        {N_ChangeFRE, &TFormTree::N_ChangeRUSClick},
        {N_ChangeGER, &TFormTree::N_ChangeRUSClick},
        {N_ChangeGEO, &TFormTree::N_ChangeRUSClick},
        {N_DelNode, &TFormTree::N_DelNodeClick},
        {N_FullCollapse, &TFormTree::N_FullCollapseClick},
        {N_FullExpand, &TFormTree::N_FullExpandClick},
    };
    for (const auto& [action, handler] : commands)
        connect(action, &QAction::triggered, this, [this, action = action, handler = handler] { (this->*handler)(action); });
    connect(pmTV_Joutnal, &QMenu::aboutToShow, this, &TFormTree::pmTV_JoutnalPopup);
    connect(pmTree, &QMenu::aboutToShow, this, &TFormTree::pmTreePopup);

    sbCollaps = new bw::TSpeedButton(StatusBar1);
    sbCollaps->setObjectName(QStringLiteral("sbCollaps"));
    sbCollaps->setToolTip(QStringLiteral("Свернуть дерево"));
    sbCollaps->setText(QStringLiteral("−"));
    sbExpand = new bw::TSpeedButton(StatusBar1);
    sbExpand->setObjectName(QStringLiteral("sbExpand"));
    sbExpand->setToolTip(QStringLiteral("Развернуть дерево"));
    sbExpand->setText(QStringLiteral("+"));
    connect(sbCollaps, &QToolButton::clicked, this, [this] { N_FullCollapseClick(sbCollaps); });
    connect(sbExpand, &QToolButton::clicked, this, [this] { N_FullExpandClick(sbExpand); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(StatusBar1);

    AttachTree(TV_Title);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (!PageControl1->signalsBlocked())
            PageControl1Change();
    });
    connect(PageControl1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmTree->popup(PageControl1->mapToGlobal(p)); });

    FormCreate();
}

void TFormTree::AttachTree(TTreeView* tree)
{
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->SetCompare(&TFormTree::TV_TitleCompare);
    connect(tree, &QTreeWidget::itemClicked, this, [this, tree] { TV_TitleClick(tree); });
    connect(tree, &TTreeView::RightButtonDown, this, &TFormTree::TV_TitleMouseDown);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, tree](const QPoint& p) { pmTV_Joutnal->popup(tree->viewport()->mapToGlobal(p)); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { N_EditNodeClick(N_EditNode); });
}

void TFormTree::FormCreate()
{
    const QSize screen = bw::sys::ScreenSize();
    setMinimumSize(screen.width() / 8, screen.height() / 4);
    FormMain->DockForm(this, FormMain->PanelTree);
    UpdatePageView();
    const int h = StatusBar1->height() - 2;
    sbCollaps->setGeometry(0, 2, 23, h);
    sbExpand->setGeometry(sbCollaps->x() + sbCollaps->width() + 1, 2, 23, h);
    StatusBar1->SetPanelWidth(0, 2 * sbCollaps->width() + 2);
    StatusBar1->SetPanelText(1, QStringLiteral(" Статей : 0"));
}

bool TFormTree::Docked() const
{
    const auto* site = qobject_cast<const QDockWidget*>(parentWidget());
    return site && !site->isFloating();
}

TFormTree::PageBatch::PageBatch(TFormTree* tree)
    : m_tree(tree)
{
    if (m_tree->m_pageBatches++ > 0)
        return;
    // A visible tab strip lays out all its tabs after each change; a hidden one waits.
    QTabBar* strip = m_tree->PageControl1->tabBar();
    m_tree->m_tabStripHidden = strip->isVisible();
    if (m_tree->m_tabStripHidden) {
        m_tree->m_tabStripHadFocus = strip->hasFocus();
        strip->hide();
    }
    // Each switch of the active page turns the updates of the pages' stack off and on,
    // which looks at every page; while they are off already, it does not.
    m_tree->m_pageStack = m_tree->PageControl1->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (m_tree->m_pageStack && m_tree->m_pageStack->updatesEnabled())
        m_tree->m_pageStack->setUpdatesEnabled(false);
    else
        m_tree->m_pageStack = nullptr;
}

TFormTree::PageBatch::~PageBatch()
{
    if (--m_tree->m_pageBatches > 0)
        return;
    QTabBar* strip = m_tree->PageControl1->tabBar();
    for (int i = 1; i < strip->count(); ++i) {
        if (!strip->isTabVisible(i))
            strip->setTabVisible(i, true);
    }
    if (m_tree->m_pageStack)
        m_tree->m_pageStack->setUpdatesEnabled(true);
    m_tree->m_pageStack = nullptr;
    if (!m_tree->m_tabStripHidden)
        return;
    m_tree->m_tabStripHidden = false;
    m_tree->PageControl1->tabBar()->show();
    // Hiding the strip moved the focus away from it: give it back.
    if (m_tree->m_tabStripHadFocus)
        m_tree->PageControl1->tabBar()->setFocus();
}

void TFormTree::FormClose(bw::CloseAction& action)
{
    // The window is its dock site: closing hides the site, docked or floating, and the
    // "Окна" command brings it back docked.
    if (auto* site = qobject_cast<QDockWidget*>(parentWidget())) {
        site->hide();
        action = bw::CloseAction::None;
        return;
    }
    action = bw::CloseAction::Hide;
}

TTreeView* TFormTree::CurrentTree() const
{
    if (PageControl1->currentIndex() <= 0)
        return TV_Title;
    return static_cast<TPageArticle*>(PageControl1->currentWidget())->TV_Article;
}

TTreeNode* TFormTree::SelectedNode(TTreeView* tree)
{
    return tree ? tree->Selected() : nullptr;
}

TPageArticle* TFormTree::Article(int index) const
{
    if (index < 1 || index >= PageControl1->count())
        return nullptr;
    return static_cast<TPageArticle*>(PageControl1->widget(index));
}

void TFormTree::SetActivePage(int index)
{
    const QSignalBlocker block(PageControl1);
    PageControl1->setCurrentIndex(index);
}

void TFormTree::DeleteArticles()
{
    const QSignalBlocker block(PageControl1);
    const PageBatch batch(this);
    // From the last one, so that the pages left keep their places and the title stays current.
    PageControl1->setCurrentIndex(0);
    for (int i = 1; i < PageControl1->count(); ++i)
        ParkTab(i);
    while (PageControl1->count() > 1)
        delete PageControl1->widget(PageControl1->count() - 1);
}

void TFormTree::ParkTab(int index)
{
    QTabBar* strip = PageControl1->tabBar();
    if (m_pageBatches > 0 && index > 0 && index < strip->count() && index != strip->currentIndex())
        strip->setTabVisible(index, false);
}

void TFormTree::ShowArticleCount()
{
    StatusBar1->SetPanelText(1, QStringLiteral(" Статей : %1").arg(ArticleCount()));
}

void TFormTree::UpdatePageView()
{
    QScrollArea* scroller = FormMain->psInstrument;
    if (QWidget* hosted = scroller->widget())
        hosted->hide();

    QWidget* panel;
    const int page = PageControl1->currentIndex();
    if (page > 0) {
        AdjustArticlePanel();
        panel = FormInstrument->pInstrumentArticle;
    } else if (FormMain->TypeProject == QStringLiteral("книга")) {
        panel = FormInstrument->pInstrumentBook;
    } else {
        panel = FormInstrument->pInstrumentJournal;
    }

    if (scroller->widget() != panel) {
        // setWidget would delete the panel hosted before: hand it back to the scroller's parent.
        if (QWidget* old = scroller->takeWidget()) {
            old->setParent(scroller->parentWidget());
            old->hide();
        }
        scroller->setWidget(panel);
    }
    panel->show();

    FormMain->PanelNumArticle->setText(PageControl1->tabText(page < 0 ? 0 : page));
    const bool last = page == PageControl1->count() - 1;
    FormMain->sbNextArticle->setEnabled(!last);
    FormMain->sbLastArticle->setEnabled(!last);
    const bool title = page <= 0;
    FormMain->sbPrevArticle->setEnabled(!title);
    FormMain->sbFirstArticle->setEnabled(!title);
}

void TFormTree::PageControl1Change()
{
    UpdatePageView();
}

void TFormTree::AdjustArticlePanel()
{
    const bool book = FormMain->TypeProject == QStringLiteral("книга");
    FormInstrument->sbArtType->setEnabled(!book);
    FormInstrument->sbArtText->setEnabled(!book);
    FormInstrument->Image6->setVisible(!book);
    FormInstrument->sbFiles->setVisible(!book);
    FormInstrument->sbBookArticleFiles->setVisible(book);
}

int TFormTree::TV_TitleCompare(const TTreeNode* first, const TTreeNode* second)
{
    return first->Data()->PlaceIndex - second->Data()->PlaceIndex;
}

void TFormTree::TV_TitleClick(TTreeView* tree)
{
    int values = 0;
    if (TTreeNode* node = tree->Selected())
        for (int i = 0; i < node->Count(); ++i)
            if (node->Item(i)->ImageIndex() == imgValue)
                ++values;
    StatusBar1->SetPanelText(2, QString::number(values));
}

void TFormTree::TV_TitleMouseDown(TTreeView* tree, QPoint position)
{
    // The popup menu acts on the node under the pointer; on empty space on none.
    tree->Select(static_cast<TTreeNode*>(tree->itemAt(position)));
}

// --- Commands of the document trees ------------------------------------------------------------

namespace {

const QString kAuthor = QStringLiteral("Автор");
const QString kReference = QStringLiteral("Ссылка");
const QString kReferences = QStringLiteral("Ссылки");
const QString kSection = QStringLiteral("Раздел");
const QString kFiles = QStringLiteral("Файлы");
const QString kRubrics = QStringLiteral("Рубрики");
const QString kOlderDateKey = QStringLiteral("Дата выпуска");
const QString kWarning = QStringLiteral("Предупреждение");
constexpr int kNoSelectionFlags = 0x2020;  // OK, question
constexpr int kConfirmFlags = 0x2031;      // OK and Cancel, exclamation
constexpr int kRefusalFlags = 0x2010;      // OK, stop

bool isValueNode(const TTreeNode* node)
{
    return node->Data() && node->Data()->FlagInfo != 0;
}

// Positions of the first "[" and of the first "]" of a text; the bracket is usable only
// when both are there in this order.
struct Bracket
{
    qsizetype open;
    qsizetype close;
    bool valid() const { return open >= 0 && close > open; }
};

Bracket bracketOf(const QString& text)
{
    return {text.indexOf(QLatin1Char('[')), text.indexOf(QLatin1Char(']'))};
}

// A field whose bracket holds three characters that are not a number: a language code.
bool offersLanguageChange(const TTreeNode* node)
{
    if (isValueNode(node))
        return false;
    const QString text = node->Text();
    const Bracket b = bracketOf(text);
    if (!b.valid() || b.close - b.open - 1 != 3)
        return false;
    bool numeric = false;
    const int number = text.mid(b.open + 1, 3).toInt(&numeric);
    return !(numeric && number >= 0);
}

// The roots that are numbered in sequence on an article page.
bool isNumberedRoot(const QString& text)
{
    return text.contains(kAuthor) || text.contains(kReference);
}

QObject* button(const char* name)
{
    return FormInstrument->Button(QString::fromLatin1(name));
}

// The book-file item whose caption is this file type, in the order of the menu (null: none).
QAction* bookFileItem(const QString& type)
{
    const bw::catalogue::Popup* popup = bw::catalogue::FindPopup("pmBookFiles");
    QMenu* menu = FormInstrument->Popup(QStringLiteral("pmBookFiles"));
    if (!popup || !menu)
        return nullptr;
    for (const char* name :
         {"N_BookFileCover", "N_BookFileContent", "N_BookFileEBook", "N_BookFileText", "N_BookFileFragment"}) {
        for (const bw::catalogue::PopupItem& item : popup->items) {
            if (qstrcmp(item.name, name) != 0 || QString::fromUtf8(item.caption) != type)
                continue;
            for (QAction* action : menu->actions())
                if (action->objectName() == QLatin1String(name))
                    return action;
        }
    }
    return nullptr;
}

// The value editor on one value node; the editor stores the value itself when saved.
void editInValueEditor(TTreeNode* value)
{
    FormEdit->EditedNode = value;
    FormEdit->ShowModal();
    // The node may be deleted later: the editor keeps no pointer to it.
    FormEdit->EditedNode = nullptr;
}

}  // namespace

void TFormTree::pmTV_JoutnalPopup()
{
    for (QAction* a : {N_EditNode, N_ChangeLang->menuAction(), N_DelNode, N_FullCollapse, N_FullExpand})
        a->setVisible(false);
    TTreeView* tree = CurrentTree();
    if (tree->RootCount() == 0)
        return;
    for (QAction* a : {N_DelNode, N_FullCollapse, N_FullExpand})
        a->setVisible(true);
    if (const TTreeNode* node = SelectedNode(tree)) {
        if (isValueNode(node))
            N_EditNode->setVisible(true);
        else
            N_ChangeLang->menuAction()->setVisible(offersLanguageChange(node));
    }
}

void TFormTree::pmTreePopup()
{
    const bool article = PageControl1->currentIndex() > 0;
    NPreViewHTML->setText(article ? QStringLiteral("Просмотр статьи") : QStringLiteral("Просмотр титульного листа"));
    NReMoveArticle->setVisible(article && PageControl1->count() > 2);
    NDelArticle->setVisible(article);
}

void TFormTree::NPreViewHTMLClick(QObject*)
{
    FormMain->NPreViewArticleHTMLClick(FormMain->NPreViewArticleHTML);
}

void TFormTree::NReMoveArticleClick(QObject*)
{
    FormMain->NReMoveClick(FormMain->NReMove);
}

void TFormTree::NDelArticleClick(QObject*)
{
    FormMain->NArticleDeleteClick(FormMain->NArticleDelete);
}

void TFormTree::N_FullCollapseClick(QObject*)
{
    CurrentTree()->collapseAll();
}

void TFormTree::N_FullExpandClick(QObject*)
{
    CurrentTree()->expandAll();
}

void TFormTree::N_DelNodeClick(QObject*)
{
    TTreeNode* node = SelectedNode(CurrentTree());
    if (!node) {
        bw::MessageBox(QStringLiteral("Элемент для удаления не выбран!"), kWarning, kNoSelectionFlags);
        return;
    }
    TTreeNode* parent = node->Parent();
    // A value is named by its field; a value at the root (only a foreign project file
    // holds one) by itself.
    const QString name = isValueNode(node) && parent ? parent->Text() : node->Text();
    if (bw::MessageBox(QStringLiteral("Подтвердите удаление элемента <") + name + QLatin1Char('>'), kWarning,
                       kConfirmFlags)
        != bw::IDOK)
        return;

    RenumberDone = 0;
    m_authorListStale = false;
    DeleteSubtree(node, node);
    if (parent)
        DeleteEmptyAncestors(parent);

    // The author list follows renumbered authors while it is shown, and never keeps a
    // deleted author.
    if ((RenumberDone && FormInstrument->cbAuthor->isVisible()) || m_authorListStale)
        FormInstrument->FillAuthorList();
    // The tab shows a section heading while any root holds one: deleting "Раздел [RUS]"
    // leaves the image to "Раздел [ENG]".
    const int page = PageControl1->currentIndex();
    if (page > 0 && name.contains(kSection) && !FormInstrument->FindNode(nullptr, kSection, true))
        PageControl1->setTabIcon(page, bw::ImageList2(imgArticleTab));
    FormMain->Modified = 1;
}

void TFormTree::DeleteSubtree(TTreeNode* node, TTreeNode* stop)
{
    while (node) {
        while (node->Count() > 0)
            node = node->Item(node->Count() - 1);
        TTreeNode* parent = node->Parent();
        const bool done = node == stop;
        DeleteNode(node);
        if (done)
            return;
        node = parent;
    }
}

void TFormTree::DeleteEmptyAncestors(TTreeNode* node)
{
    while (node && node->Count() == 0) {
        TTreeNode* parent = node->Parent();
        DeleteNode(node);
        node = parent;
    }
}

void TFormTree::DeleteNode(TTreeNode* node)
{
    RenumberSiblings(node);
    const QComboBox* authors = FormInstrument->cbAuthor;
    for (int i = 0; i < authors->count(); ++i)
        if (authors->itemData(i).value<void*>() == node)
            m_authorListStale = true;
    if (FormEdit->EditedNode == node)
        FormEdit->EditedNode = nullptr;
    for (TTreeNode*& level : FormMain->LevelNodes)
        if (level == node)
            level = nullptr;
    delete node;  // the payload goes with its node
}

void TFormTree::RenumberSiblings(TTreeNode* node)
{
    if (node->Parent() || PageControl1->currentIndex() <= 0 || !isNumberedRoot(node->Text()))
        return;
    RenumberDone = 1;
    for (TTreeNode* next = node->GetNextSibling(); next && isNumberedRoot(next->Text());
         next = next->GetNextSibling()) {
        const QString text = next->Text();
        const Bracket b = bracketOf(text);
        if (!b.valid())
            continue;
        bool ok = false;
        const int number = text.mid(b.open + 1, b.close - b.open - 1).toInt(&ok);
        if (!ok || number == 0)
            continue;
        next->SetText(text.left(b.open + 1) + QString::number(number - 1) + text.mid(b.close));
    }
}

void TFormTree::N_EditNodeClick(QObject*)
{
    TTreeNode* node = SelectedNode(CurrentTree());
    if (!node)
        return;
    if (!isValueNode(node)) {
        FormMain->Modified = 1;
        return;
    }
    const TTreeNode* parent = node->Parent();
    const QString field = parent ? parent->Text() : QString();
    const QString group = parent && parent->Parent() ? parent->Parent()->Text() : QString();
    namespace cat = bw::catalogue;

    // The dialog fields: the field handler reads the value, shows its dialog and stores
    // the answer itself.
    if (field == cat::CaptionOf("sbDateUni") || field == kOlderDateKey) {
        FormInstrument->sbDateUniClick(button("sbDateUni"));
    } else if (field == cat::CaptionOf("sbBookYear")) {
        FormInstrument->sbDateUniClick(button("sbBookYear"));
    } else if (field == kRubrics) {
        FormInstrument->sbRubricatorClick(button("sbRubricator"));
    } else if (field == cat::CaptionOf("sbJournalPages")) {
        FormPages->Value = node->Text();
        FormInstrument->sbJournalPagesClick(button("sbJournalPages"));
    } else if (field == cat::CaptionOf("sbOperator")) {
        FormOperator->OperatorText = node->Text();
        FormInstrument->sbOperatorClick(button("sbOperator"));
    } else if (field == cat::CaptionOf("sbISSN")) {
        FormInstrument->sbISSNClick(button("sbISSN"));
    } else if (field == kReferences) {
        editInValueEditor(node);
    } else if (group == kFiles) {
        if (QAction* item = bookFileItem(field))
            FormInstrument->Put_BookFile(item);
        else
            FormInstrument->sbFilesClick(button("sbFiles"));
    } else if (group == kReferences) {
        editInValueEditor(node);
    } else {
        editInValueEditor(node);
        FormMain->Modified = 1;
    }
}

void TFormTree::N_ChangeRUSClick(QObject* Sender)
{
    TTreeView* tree = CurrentTree();
    TTreeNode* node = SelectedNode(tree);
    // Only a field with a language code in its bracket (what the menu offers it for).
    if (!node || !offersLanguageChange(node))
        return;
    const QString code = bw::Caption(Sender).left(3);
    const QString text = node->Text();
    const QString renamed = text.left(text.indexOf(QLatin1Char('['))) + QLatin1Char('[') + code + QLatin1Char(']');
    const TTreeNode* parent = node->Parent();
    const int count = parent ? parent->Count() : tree->RootCount();
    for (int i = 0; i < count; ++i) {
        const TTreeNode* sibling = parent ? parent->Item(i) : tree->Root(i);
        if (sibling->Text() == renamed) {
            bw::MessageBox(QLatin1Char('<') + renamed + QLatin1Char('>'), QStringLiteral("Элемент уже существует !"),
                           kRefusalFlags);
            return;
        }
    }
    node->SetText(renamed);
    FormMain->Modified = 1;
}
