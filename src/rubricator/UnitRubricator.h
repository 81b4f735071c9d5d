// The rubricator: the operator chooses the subject rubrics of a book from the built-in
// classification (left, a tree of section and subsection titles) into the list of chosen
// rubrics (right, in the order of choice, each entry "code title").
#pragma once

#include "platform/Forms.h"

#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>

class TTreeNode;

class TFormRubricator : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormRubricator(QWidget* owner);

    // Tree nodes hold their section or subsection number in this role; list entries hold
    // the integer code of their rubric (section * 100 + subsection).
    static constexpr int DataRole = Qt::UserRole;

    QTreeWidget* RubricatorTV;
    QWidget* Panel1;
    QFrame* Bevel1;
    QPushButton* bbCancel;
    QPushButton* bbOk;
    QListWidget* lbSelectRubrics;
    bw::TSpeedButton* sbAdd;
    bw::TSpeedButton* sbDel;
    bw::TSpeedButton* sbDelAll;

    // The "Рубрики" field node whose values are preselected when the form is shown (null:
    // none). The caller sets it before every showing; the form never changes the document.
    TTreeNode* RubricNode = nullptr;

    // Fills the tree with the built-in classification, sorted by title.
    void FormCreate();
    // Empties the list, collapses the tree and preselects the values of RubricNode.
    void FormShow() override;
    // Adds the selected tree node's rubric (also the tree's double-click).
    void sbAddClick(QObject* Sender);
    // Deletes the selected entry of the list.
    void sbDelClick(QObject* Sender);
    // Empties the list.
    void sbDelAllClick(QObject* Sender);
    // Appends the rubric of a tree node to the list, after removing the entries it excludes:
    // the same rubric, its section, or (for a section) its subsections.
    void SelectRubric(QTreeWidgetItem* node);

    // The list's entries in list order: what the caller stores on OK.
    QStringList SelectedRubrics() const;
    // The integer code of a tree node, from its data and its parent's.
    static int NodeCode(const QTreeWidgetItem* node);
    // The first tree node, in display order, with this integer code (null: none).
    QTreeWidgetItem* NodeOfCode(int code) const;

protected:
    // The panes take the height the form has (less on a small screen), the buttons stay
    // below them.
    void resizeEvent(QResizeEvent* event) override;
};

extern TFormRubricator* FormRubricator;
