#include "shell/UnitTree.h"

#include "marking/UnitInstrument.h"
#include "platform/Icons.h"
#include "platform/System.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"

#include <QTabBar>
#include <QVBoxLayout>

TFormTree* FormTree = nullptr;

TFormTree::TFormTree(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormTree"));
    setWindowTitle(QStringLiteral("Дерево элементов"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);

    StatusBar1 = new bw::TStatusBar({100, 90, 50}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panel(0)->setFrameShape(QFrame::NoFrame);
    StatusBar1->Panel(2)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    PageControl1 = new QTabWidget(this);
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
    // The tab strip's commands are the main window's.
    connect(NPreViewHTML, &QAction::triggered, this, [] { FormMain->NPreViewArticleHTMLClick(FormMain->NPreViewArticleHTML); });
    connect(NReMoveArticle, &QAction::triggered, this, [] { FormMain->NReMoveClick(FormMain->NReMove); });
    connect(NDelArticle, &QAction::triggered, this, [] { FormMain->NArticleDeleteClick(FormMain->NArticleDelete); });
    for (QAction* a : {N_EditNode, N_ChangeRUS, N_ChangeENG, N_ChangeBEL, N_ChangeFRE, N_ChangeGER, N_ChangeGEO,
                       N_DelNode, N_FullCollapse, N_FullExpand})
        connect(a, &QAction::triggered, this, [a] { NotAvailableYet(a->text()); });

    sbCollaps = new bw::TSpeedButton(StatusBar1);
    sbCollaps->setObjectName(QStringLiteral("sbCollaps"));
    sbCollaps->setToolTip(QStringLiteral("Свернуть дерево"));
    sbCollaps->setText(QStringLiteral("−"));
    sbExpand = new bw::TSpeedButton(StatusBar1);
    sbExpand->setObjectName(QStringLiteral("sbExpand"));
    sbExpand->setToolTip(QStringLiteral("Развернуть дерево"));
    sbExpand->setText(QStringLiteral("+"));
    connect(sbCollaps, &QToolButton::clicked, N_FullCollapse, &QAction::trigger);
    connect(sbExpand, &QToolButton::clicked, N_FullExpand, &QAction::trigger);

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
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { N_EditNode->trigger(); });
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
    return !isWindow();
}

void TFormTree::FormClose(bw::CloseAction& action)
{
    if (Docked()) {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        FormMain->FloatForm(this, QRect(origin, size()));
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
