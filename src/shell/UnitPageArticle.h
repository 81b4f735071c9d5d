// An article tab of the tree window, with its own tree.
#pragma once

#include "shell/TreeNodes.h"

#include <QWidget>

class TPageArticle : public QWidget
{
    Q_OBJECT
public:
    explicit TPageArticle(QWidget* owner);
    ~TPageArticle() override;

    TTreeView* TV_Article;
    unsigned char NotShownYet = 1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PageShow();
};
