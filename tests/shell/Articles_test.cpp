/*
 * Tests how the main window manages articles: creating them, moving one with the FormReMove
 * dialog, deleting one or all, stepping between pages, enabling group marking, starting a new
 * issue and choosing the language code. The fixture's makeArticles labels each article's tree root
 * with its creation number, so order() can show where each original article ended up after a move
 * or delete. ModalScript answers the dialogs and message boxes each command raises, and records
 * what was asked for the tests to check.
 */
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitReMove.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

class Articles : public AppFixture
{
protected:
    // Each article's tree holds one root naming the article it was created as.
    void makeArticles(int n)
    {
        // Each NArticleNewClick makes the new article the current page, so AddNode on CurrentTree
        // labels the article just created.
        for (int i = 1; i <= n; ++i) {
            FormMain->NArticleNewClick(nullptr);
            AddNode(FormTree->CurrentTree(), nullptr, QStringLiteral("статья %1").arg(i), 4, 0);
        }
    }
    static QStringList order()
    {
        // Pages are read from index 1 because index 0 holds the title page. For example, after
        // article 3 moves to the front, the result is "1:статья 3", "2:статья 1", "3:статья 2".
        QStringList out;
        for (int i = 1; i <= FormTree->ArticleCount(); ++i)
            out << FormTree->PageControl1->tabText(i) + ":" + FormTree->Article(i)->TV_Article->Root(0)->Text();
        return out;
    }
    // Answers the move dialog as a user would: type a number, press a button.
    static std::function<int(ModalRequest&)> typeAndPress(const QString& number, bool ok)
    {
        // Captures by value because the lambda runs later, inside NReMoveClick. Returning
        // ModalResult hands the dialog's outcome back to the script as the dialog's result.
        return [number, ok](ModalRequest&) {
            FormReMove->Edit1->setText(number);
            ok ? FormReMove->bbOkClick() : FormReMove->bbCancelClick();
            return FormReMove->ModalResult();
        };
    }
};

TEST_F(Articles, NewArticleIsLastActiveNumberedAndResetsTheLanguage)
{
    // ENG is set first so the check at 52 proves that creating an article puts RUS back.
    FormMain->ST_Language->setText("ENG");
    makeArticles(2);
    EXPECT_EQ(FormTree->ArticleCount(), 2);
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 2);
    EXPECT_EQ(FormTree->PageControl1->tabText(2), "2");
    EXPECT_EQ(FormMain->ST_Language->text(), "RUS");
    EXPECT_EQ(FormTree->StatusBar1->PanelText(1), " Статей : 2");
    EXPECT_EQ(FormMain->PanelNumArticle->text(), "2");
    EXPECT_EQ(FormMain->Modified, 1);
}

TEST_F(Articles, AutoSaveWithoutANameRemindsToSave)
{
    // With autosave on and no project file name, creating an article must raise the reminder
    // message box before going on.
    FormMain->NAutoSaveProject->setChecked(true);
    ModalScript script;
    script.messageBox("Сохраните проект!   ", IDOK);
    FormMain->NArticleNewClick(nullptr);
    EXPECT_EQ(script.Last().caption, "Напоминание");
    EXPECT_EQ(script.Last().flags, 0x2030);
    EXPECT_EQ(FormMain->Modified, 1);
}

TEST_F(Articles, MoveThreeToOneRenumbersAndKeepsTheMovedArticleActive)
{
    makeArticles(3);
    ModalScript script;
    script.form("FormReMove", typeAndPress("1", true));
    // Cleared so the check at 79 shows that the move itself marks the project modified.
    FormMain->Modified = 0;
    FormMain->NReMoveClick(nullptr);
    EXPECT_EQ(order(), (QStringList{"1:статья 3", "2:статья 1", "3:статья 2"}));
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 1);
    EXPECT_EQ(FormTree->CurrentTree()->Root(0)->Text(), "статья 3");
    EXPECT_EQ(FormMain->Modified, 1);
    // The navigation follows the new position at once.
    EXPECT_EQ(FormMain->PanelNumArticle->text(), "1");
    EXPECT_TRUE(FormMain->sbNextArticle->isEnabled());
    // The range in the label follows the article count: three articles give [1-3].
    EXPECT_EQ(FormReMove->Label1->text(), "Значение [1-3]");
}

TEST_F(Articles, MoveDialogRefusesBadNumbersAndCancelMovesNothing)
{
    makeArticles(3);
    struct Case { QString typed; QString message; int flags; } refused[] = {
        {"", "Введите новый номер!", 0x2020},
        {"0", "Недопустимое значение!", 0x2010},
        {"4", "Недопустимое значение!", 0x2010},
        {"99999999999999999999", "Недопустимое значение!", 0x2010},  // beyond the integer range
        {"1a", "Недопустимое значение!", 0x2010},                    // pasted, not typed
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        // -1 is never a modal result, so a callback that never ran would fail the check at 109.
        int resultAfterOk = -1;
        ModalScript script;
        // OK must be refused and leave the dialog open. Cancel then closes it, so NReMoveClick can
        // return.
        script.form("FormReMove", [&](ModalRequest&) {
            FormReMove->Edit1->setText(c.typed);
            FormReMove->bbOkClick();
            resultAfterOk = FormReMove->ModalResult();
            FormReMove->bbCancelClick();
            return FormReMove->ModalResult();
        });
        // Answers the message raised by the refused OK press; the checks at 110 then read its
        // flags from script.Last().
        script.messageBox(c.message, IDOK);
        FormMain->NReMoveClick(nullptr);
        EXPECT_EQ(resultAfterOk, mrNone);  // the dialog stayed open
        EXPECT_EQ(script.Last().flags, c.flags);
    }
    // Taken after the refused moves, so the comparison at 117 checks only the cancelled move.
    const QStringList before = order();
    ModalScript script;
    script.form("FormReMove", typeAndPress("1", false));
    FormMain->NReMoveClick(nullptr);
    EXPECT_EQ(FormReMove->Edit1->text(), "0");
    EXPECT_EQ(order(), before);
}

TEST_F(Articles, MoveDialogClosedWithoutSaveMovesNothing)
{
    makeArticles(3);
    const QStringList before = order();
    // Both ways close the dialog without its buttons: Escape in the edit, or a close event
    // delivered directly, as the title bar's close button or Alt+F4 would deliver it.
    struct Case { const char* way; std::function<void()> close; } cases[] = {
        {"Esc", [] { QTest::keyClick(FormReMove->Edit1, Qt::Key_Escape); }},
        {"title bar or Alt+F4", [] {
             QCloseEvent closing;
             QApplication::sendEvent(FormReMove, &closing);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ModalScript script;
        script.form("FormReMove", [&](ModalRequest&) {
            // A valid number is typed first, so the test shows that closing this way cancels even
            // a move that could go ahead.
            QTest::keyClicks(FormReMove->Edit1, QStringLiteral("1"));
            c.close();
            return FormReMove->ModalResult();
        });
        // Reset on each pass so the check at 143 covers that pass alone.
        FormMain->Modified = 0;
        FormMain->NReMoveClick(nullptr);
        EXPECT_EQ(FormReMove->ModalResult(), mrCancel);
        EXPECT_EQ(order(), before);
        EXPECT_EQ(FormMain->Modified, 0);
    }
}

TEST_F(Articles, MoveNeedsAnArticlePageAndTwoArticles)
{
    {
        ModalScript script;
        script.messageBox("Выберите статью для перемещения!", IDOK);
        // No articles yet, so the command asks the user to choose an article.
        FormMain->NReMoveClick(nullptr);
    }
    makeArticles(1);
    ModalScript silent;  // with one article the command does nothing, without a message
    FormMain->NReMoveClick(nullptr);
    // An empty Asked() list shows that no dialog or message was raised at all.
    EXPECT_TRUE(silent.Asked().isEmpty());
}

TEST_F(Articles, DeleteRenumbersAndDeletingTheLastLeavesTheTitlePage)
{
    makeArticles(3);
    // Makes article 2 the target; its number appears in the confirmation text.
    FormTree->SetActivePage(2);
    {
        ModalScript script;
        script.messageBox("Статья 2 будет удалена. Вы уверены?", IDOK);
        FormMain->NArticleDeleteClick(nullptr);
        EXPECT_EQ(script.Last().flags, 0x2031);
    }
    EXPECT_EQ(order(), (QStringList{"1:статья 1", "2:статья 3"}));
    // Old article 3 becomes page 2, which is now the last page and the active one.
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 2);  // the last page becomes active
    {
        ModalScript script;
        script.messageBox("будет удалена", IDCANCEL);
        // Answering IDCANCEL must leave both articles in place.
        FormMain->NArticleDeleteClick(nullptr);
    }
    EXPECT_EQ(FormTree->ArticleCount(), 2);
    {
        ModalScript script;
        script.messageBox("Все статьи будут удалены. Вы уверены?", IDOK);
        FormMain->NAllDeleteClick(nullptr);
    }
    EXPECT_EQ(FormTree->ArticleCount(), 0);
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 0);
    EXPECT_EQ(FormTree->StatusBar1->PanelText(1), " Статей : 0");
    ModalScript script;
    // With every article gone, deleting asks the user to choose an article first.
    script.messageBox("Выберите статью для удаления!", IDOK);
    FormMain->NArticleDeleteClick(nullptr);
}

TEST_F(Articles, SteppingStopsAtBothEnds)
{
    makeArticles(2);
    // Each step gives a navigation handler, the page to start on and the page expected after it.
    // Next on the last page and Prev on page 0 stay put; First goes to page 0, the title page.
    struct Step { void (TFormMain::*click)(QObject*); int from; int to; } steps[] = {
        {&TFormMain::sbNextArticleClick, 2, 2}, {&TFormMain::sbPrevArticleClick, 2, 1},
        {&TFormMain::sbPrevArticleClick, 0, 0}, {&TFormMain::sbFirstArticleClick, 2, 0},
        {&TFormMain::sbLastArticleClick, 0, 2}, {&TFormMain::sbNextArticleClick, 0, 1},
    };
    for (const Step& s : steps) {
        FormTree->SetActivePage(s.from);
        (FormMain->*s.click)(nullptr);
        EXPECT_EQ(FormTree->PageControl1->currentIndex(), s.to) << s.from;
        // The article number panel is checked only when the page actually changed.
        if (s.from != s.to)
            EXPECT_EQ(FormMain->PanelNumArticle->text(), FormTree->PageControl1->tabText(s.to));
    }
}

TEST_F(Articles, GroupMarkingNeedsAJournalWithArticles)
{
    // NVolumeClick recomputes whether group marking is enabled. It stays disabled with no
    // articles, is enabled once there is an article, and is disabled again once the kind is
    // "книга".
    FormMain->NVolumeClick(nullptr);
    EXPECT_FALSE(FormMain->NGroupSectoring->isEnabled());
    makeArticles(1);
    FormMain->NVolumeClick(nullptr);
    EXPECT_TRUE(FormMain->NGroupSectoring->isEnabled());
    FormMain->TypeProject = "книга";
    FormMain->NVolumeClick(nullptr);
    EXPECT_FALSE(FormMain->NGroupSectoring->isEnabled());
}

TEST_F(Articles, NewIssueKeepsTheJournalDataOnly)
{
    TTreeView* t = FormTree->TV_Title;
    // Six title-page fields, each placed at its own top position. Only the first two survive a new
    // issue.
    for (auto [key, top] : {std::pair{"ISSN/Код Velk", 4}, {"Журнал [RUS]", 37}, {"Номер тома", 70},
                            {"Номер выпуска", 103}, {"Дата издания", 202}, {"Страницы", 235}})
        AddNode(t, nullptr, key, top, 0);
    makeArticles(2);
    // Given a name so the check at 236 shows that a new issue clears it.
    FormMain->ProjectFileName = "/tmp/old.kiv";
    ModalScript script;
    script.messageBox("Все статьи и данные текущего выпуска будут удалены. Вы уверены?", IDOK);
    FormMain->NIssueNewClick(nullptr);
    EXPECT_EQ(FormTree->ArticleCount(), 0);
    QStringList left;
    for (int i = 0; i < t->RootCount(); ++i)
        left << t->Root(i)->Text();
    EXPECT_EQ(left, (QStringList{"ISSN/Код Velk", "Журнал [RUS]"}));
    EXPECT_TRUE(FormMain->ProjectFileName.isEmpty());
}

TEST_F(Articles, LanguageItemsSetTheCodeFromTheirNames)
{
    for (QAction* a : FormMain->PM_Language->actions()) {
        // Each action is passed as the sender. The code is the action's object name minus its
        // first two characters, so an action named "N_ENG" gives "ENG".
        FormMain->N_RUSClick(a);
        EXPECT_EQ(FormMain->ST_Language->text(), a->objectName().mid(2));
        EXPECT_TRUE(a->text().startsWith(FormMain->ST_Language->text()));
    }
    EXPECT_EQ(FormMain->PM_Language->actions().size(), 11);
}
