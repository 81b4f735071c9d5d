// The main window's article commands, page stepping and the language selector.
#include "marking/UnitInstrument.h"
#include "platform/Icons.h"
#include "platform/Modal.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitReMove.h"
#include "shell/UnitTree.h"

#include <QTabBar>

namespace {
const QString kWarning = QStringLiteral("Предупреждение");
// Both styles block the rest of the application while open; kConfirm adds OK and Cancel, so
// callers compare its result with bw::IDOK and treat Cancel or closing the box as a refusal.
constexpr int kNotice = bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION;          // 0x2030
constexpr int kConfirm = bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION | bw::MB_OKCANCEL;  // 0x2031
}  // namespace

// Each menu action and its toolbar twin share one handler, and each lambda passes its own control
// as the sender, because the Qt signals used here carry no sender argument.
void TFormMain::connectArticleCommands()
{
    for (QAction* a : {NArticleNew, tbNewArticle})
        connect(a, &QAction::triggered, this, [this, a] { NArticleNewClick(a); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { NArticleNewClick(SpeedButton1); });
    connect(NArticleDelete, &QAction::triggered, this, [this] { NArticleDeleteClick(NArticleDelete); });
    connect(NAllDelete, &QAction::triggered, this, [this] { NAllDeleteClick(NAllDelete); });
    for (QAction* a : {NReMove, tbReMove})
        connect(a, &QAction::triggered, this, [this, a] { NReMoveClick(a); });
    connect(sbNextArticle, &QToolButton::clicked, this, [this] { sbNextArticleClick(sbNextArticle); });
    connect(sbPrevArticle, &QToolButton::clicked, this, [this] { sbPrevArticleClick(sbPrevArticle); });
    connect(sbFirstArticle, &QToolButton::clicked, this, [this] { sbFirstArticleClick(sbFirstArticle); });
    connect(sbLastArticle, &QToolButton::clicked, this, [this] { sbLastArticleClick(sbLastArticle); });
    connect(NVolume, &QMenu::aboutToShow, this, [this] { NVolumeClick(NVolume); });
    connect(NIssueNew, &QAction::triggered, this, [this] { NIssueNewClick(NIssueNew); });
    connect(sbLanguage, &QToolButton::clicked, this, [this] { sbLanguageClick(sbLanguage); });
    // Pressing and releasing the button shift the label's margins by one pixel and back, so the
    // label looks pressed; the click itself opens the language menu.
    connect(sbLanguage, &QToolButton::pressed, this, &TFormMain::sbLanguageMouseDown);
    connect(sbLanguage, &QToolButton::released, this, &TFormMain::sbLanguageMouseUp);
    // Every action already in the language menu goes to one handler, which takes the language from
    // the action's object name.
    for (QAction* a : PM_Language->actions())
        connect(a, &QAction::triggered, this, [this, a] { N_RUSClick(a); });
}

// Counts pages from index 1 on, so page 0 is never counted; for example, tabs [page 0, article,
// article, page tagged 2] give 2 for tag 1.
int TFormMain::CountPagesWithTag(int tag) const
{
    // Article tabs carry their tag from construction (TPageArticle); only another kind of
    // page needs its tag read, which keeps this cheap with thousands of articles.
    int n = 0;
    for (int i = 1; i < FormTree->PageControl1->count(); ++i) {
        const QWidget* page = FormTree->PageControl1->widget(i);
        if ((qobject_cast<const TPageArticle*>(page) ? 1 : bw::Tag(page)) == tag)
            ++n;
    }
    return n;
}

// Sets each caption from index 1 on to its own index, so after deleting the second of four
// articles the old captions "3" and "4" become "2" and "3"; only captions that differ are written,
// and the batch object is held for the whole loop.
void TFormMain::renumberArticles()
{
    QTabWidget* pages = FormTree->PageControl1;
    const TFormTree::PageBatch batch(FormTree);
    for (int i = 1; i < pages->count(); ++i) {
        const QString caption = QString::number(i);
        if (pages->tabText(i) != caption)
            pages->setTabText(i, caption);
    }
}

// With three article tabs the new one is captioned "4"; the count runs before the tab is added,
// which is why one is added to it.
void TFormMain::NArticleNewClick(QObject*)
{
    QTabWidget* pages = FormTree->PageControl1;
    auto* page = new TPageArticle(this);
    // Its caption is the number of article pages, itself included.
    const QString caption = QString::number(CountPagesWithTag(1) + 1);
    {
        // Signals are blocked while the tab is added and made current, so the tab widget's change
        // handling does not run part way through; PageControl1Change is then called once,
        // explicitly, afterwards.
        const QSignalBlocker block(pages);
        const int index = pages->addTab(page, bw::ImageList2(imgArticleTab), caption);
        pages->setCurrentIndex(index);
    }
    FormTree->PageControl1Change();
    ST_Language->setText(QStringLiteral("RUS"));
    FormTree->ShowArticleCount();

    // With auto-save on and a file name, Modified follows the save result; with auto-save on and
    // no name, a reminder is shown and the project stays modified; with auto-save off it is simply
    // marked modified.
    if (NAutoSaveProject->isChecked() && !ProjectFileName.isEmpty()) {
        if (SaveProjectFile(ProjectFileName, QStringLiteral("Автосохранение ...")))
            Modified = 0;
        else
            Modified = 1;
    } else if (NAutoSaveProject->isChecked()) {
        bw::MessageBox(QStringLiteral("Сохраните проект!   "), QStringLiteral("Напоминание"), kNotice);
        Modified = 1;
    } else {
        Modified = 1;
    }
}

void TFormMain::NArticleDeleteClick(QObject*)
{
    QTabWidget* pages = FormTree->PageControl1;
    // Index 0 is page 0 and -1 means no current tab; neither holds an article to delete.
    if (pages->currentIndex() <= 0) {
        bw::MessageBox(QStringLiteral("Выберите статью для удаления!"), kWarning, kNotice);
        return;
    }
    const QString text = QStringLiteral("Статья ") + pages->tabText(pages->currentIndex())
        + QStringLiteral(" будет удалена. Вы уверены?");
    if (bw::MessageBox(text, kWarning, kConfirm) != bw::IDOK)
        return;
    {
        const QSignalBlocker block(pages);
        // Deleting the page widget also removes its tab; the last remaining tab is made current
        // while signals are still blocked, and the view is refreshed once afterwards.
        delete pages->currentWidget();
        pages->setCurrentIndex(pages->count() - 1);
    }
    renumberArticles();
    FormTree->UpdatePageView();
    FormTree->ShowArticleCount();
    Modified = 1;
}

void TFormMain::NAllDeleteClick(QObject*)
{
    if (bw::MessageBox(QStringLiteral("Все статьи будут удалены. Вы уверены?"), kWarning, kConfirm) != bw::IDOK)
        return;
    FormTree->DeleteArticles();
    FormTree->UpdatePageView();
    FormTree->ShowArticleCount();
    Modified = 1;
}

void TFormMain::NReMoveClick(QObject*)
{
    QTabWidget* pages = FormTree->PageControl1;
    const int a = pages->currentIndex();
    if (a <= 0) {
        bw::MessageBox(QStringLiteral("Выберите статью для перемещения!"), kWarning, kNotice);
        return;
    }
    // With fewer than three tabs there is at most one article besides page 0, so there is nothing
    // to move.
    if (pages->count() < 3)
        return;
    FormReMove->ShowModal();
    // Text that is not a number converts to 0, which the check below rejects; for example, with 5
    // tabs and article 1 current, entering 3 moves it to index 3, and renumbering restores the
    // captions 1 to 4.
    const int t = FormReMove->Edit1->text().toInt();
    if (t == a || t < 1 || t >= pages->count())
        return;
    {
        const QSignalBlocker block(pages);
        pages->tabBar()->moveTab(a, t);
        pages->setCurrentIndex(t);
    }
    renumberArticles();
    // The moved article stays active; the navigation follows its new position.
    FormTree->UpdatePageView();
    Modified = 1;
}

// Shared by the four step buttons: it makes the page active, copies its caption into the article
// number panel and refreshes the view.
void TFormMain::stepTo(int page)
{
    FormTree->SetActivePage(page);
    PanelNumArticle->setText(FormTree->PageControl1->tabText(page));
    FormTree->UpdatePageView();
}

void TFormMain::sbNextArticleClick(QObject*)
{
    const int a = FormTree->PageControl1->currentIndex();
    if (a < FormTree->PageControl1->count() - 1)
        stepTo(a + 1);
}

void TFormMain::sbPrevArticleClick(QObject*)
{
    const int a = FormTree->PageControl1->currentIndex();
    if (a > 0)
        stepTo(a - 1);
}

void TFormMain::sbFirstArticleClick(QObject*)
{
    if (FormTree->PageControl1->currentIndex() > 0)
        stepTo(0);
}

void TFormMain::sbLastArticleClick(QObject*)
{
    const int last = FormTree->PageControl1->count() - 1;
    if (FormTree->PageControl1->currentIndex() < last)
        stepTo(last);
}

void TFormMain::NVolumeClick(QObject*)
{
    // Runs each time the menu is about to open, so the item's enabled state reflects the page
    // count and project kind at that moment.
    NGroupSectoring->setEnabled(FormTree->PageControl1->count() >= 2 && TypeProject == QStringLiteral("журнал"));
}

void TFormMain::NIssueNewClick(QObject*)
{
    if (bw::MessageBox(QStringLiteral("Все статьи и данные текущего выпуска будут удалены. Вы уверены?"), kWarning,
                       kConfirm)
        != bw::IDOK)
        return;
    FormTree->DeleteArticles();
    FormTree->UpdatePageView();
    FormTree->ShowArticleCount();
    TTreeView* tree = FormTree->CurrentTree();
    // For each of the six names, the first root of the current tree whose text equals that name's
    // catalogue caption is deleted; the break stops the scan after one match.
    for (const char* name : {"sbVolume", "sbIssue", "sbPart", "sbIssueTitle", "sbDateUni", "sbJournalPages"}) {
        const QString key = bw::catalogue::CaptionOf(name);
        for (int i = 0; i < tree->RootCount(); ++i) {
            if (tree->Root(i)->Text() == key) {
                delete tree->Root(i);
                break;
            }
        }
    }
    // With no project file name, the next save goes through the save-as dialog instead of writing
    // over the earlier file.
    ProjectFileName.clear();
    LastXmlFileName.clear();
    Modified = 1;
}

void TFormMain::sbLanguageClick(QObject*)
{
    // The menu opens at the button's top-left corner, mapped to screen coordinates.
    PM_Language->popup(sbLanguage->mapToGlobal(QPoint(0, 0)));
}

void TFormMain::sbLanguageMouseDown()
{
    ST_Language->setContentsMargins(1, 1, 0, 0);
}

void TFormMain::sbLanguageMouseUp()
{
    ST_Language->setContentsMargins(0, 0, 0, 0);
}

void TFormMain::N_RUSClick(QObject* Sender)
{
    // The first two characters of the action's object name are dropped; an action named "N_RUS",
    // for example, would show "RUS".
    ST_Language->setText(Sender->objectName().mid(2));
    // The author name is shown again only when the author panel is the instrument page currently
    // on display.
    if (FormMain->psInstrument->widget() == FormInstrument->pInstrumentAuthor)
        FormInstrument->ShowAuthorName();
}
