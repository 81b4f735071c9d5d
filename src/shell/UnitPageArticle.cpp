#include "shell/UnitPageArticle.h"

#include "platform/Forms.h"
#include "shell/UnitTree.h"

#include <QVBoxLayout>

TPageArticle::TPageArticle(QWidget* owner)
    : QWidget(owner)
{
    NotShownYet = 1;
    bw::SetTag(this, 1);
    TV_Article = new TTreeView(this);
    TV_Article->setObjectName(QStringLiteral("TV_Article"));
    TV_Article->setGeometry(0, 33, 289, 423);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TV_Article);
    if (FormTree)
        FormTree->AttachTree(TV_Article);
    // A page in the background keeps its updates off. Every switch of the active page
    // turns the updates of the page control off and on again, which walks every page that
    // has them on: with this, only the shown page is walked, however many articles there are.
    setUpdatesEnabled(false);
}

TPageArticle::~TPageArticle()
{
    // Every node with its payload, from the last in item order to the first.
    TV_Article->ClearNodes();
    delete TV_Article;
}

void TPageArticle::showEvent(QShowEvent* event)
{
    setUpdatesEnabled(true);
    PageShow();
    QWidget::showEvent(event);
}

void TPageArticle::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    setUpdatesEnabled(false);
}

void TPageArticle::PageShow()
{
    NotShownYet = 0;
}
