#include "export/UnitError.h"
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "platform/System.h"
#include "platform/core/FileWriter.h"
#include "platform/core/SystemErrors.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

class Startup : public AppFixture {};

TEST_F(Startup, FormsExistInCreationOrderOwnedByTheMainWindow)
{
    // The main window owns the other forms in the order they were created (the tree
    // window and the error list move between their dock sites and floating windows).
    QStringList order;
    for (QObject* child : FormMain->children())
        if (qobject_cast<TForm*>(child) && child != FormError)
            order << child->objectName();
    const QStringList expected = {
        "FormInstrument", "FormEdit", "FormPages", "FormDateUni", "FormCodeVelk", "FormWork",
        "FormReMove", "FormAbout", "FormTest", "FormPrompt", "FormOperator", "FormLink",
        "FormControl", "FormLinkList", "FormGroupSectoring", "FormRubricator",
    };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(FormTree->parentWidget(), FormMain->PanelTree);
    EXPECT_TRUE(FormTree->Docked());
}

TEST_F(Startup, CreateAndShowLeaveTheDocumentedState)
{
    EXPECT_EQ(FormMain->TypeProject, QStringLiteral("журнал"));
    EXPECT_EQ(FormMain->pTypeProject->text(), QStringLiteral("журнал"));
    EXPECT_EQ(FormMain->windowTitle(), QStringLiteral("Brindlewick 3  - [ журнал ]  - Безымянный"));
    EXPECT_EQ(StartDirAtCreation(), QDir::currentPath());
    EXPECT_EQ(FormMain->PlatformId, 2);
    EXPECT_EQ(FormMain->RtfCharsetFix, 0);  // code page 1252 maps 0xC8 to U+00C8 here
    EXPECT_EQ(FormMain->AutoAuthorUnion, 0);
    EXPECT_TRUE(FormMain->LastSourceFileName.isEmpty());
    EXPECT_TRUE(FormMain->LastXmlFileName.isEmpty());

    // The URL browser's tab is hidden until it is asked for.
    EXPECT_FALSE(FormMain->PageControlSource->isTabVisible(FormMain->PageControlSource->indexOf(FormMain->tsBrowser)));
    // The "ansi" commands are disabled, the month tool and the author union hidden.
    EXPECT_FALSE(FormMain->NRunXML_ANSI->isEnabled());
    EXPECT_FALSE(FormMain->tbRunXML_ansi->isEnabled());
    EXPECT_FALSE(FormMain->NCNTNode->isVisible());
    EXPECT_TRUE(FormInstrument->sbAuthorUnion->isHidden());
    EXPECT_TRUE(FormInstrument->sbLinkList->isEnabled());
    EXPECT_EQ(FormEdit->RichEditInfo->MaxLength(), 1048576);
    EXPECT_TRUE(FormMain->PanelError->isHidden());
    EXPECT_EQ(FormError->ErrorCount, 0);
    EXPECT_EQ(FormTree->StatusBar1->PanelText(1), QStringLiteral(" Статей : 0"));
    EXPECT_EQ(FormTree->PageControl1->tabText(0), QStringLiteral("тл"));
    EXPECT_EQ(sys::OleInitCount(), 1);
}

TEST_F(Startup, SizeLimitsFollowA1024x768Screen)
{
    EXPECT_EQ(FormMain->minimumHeight(), 256);
    EXPECT_EQ(FormMain->PanelTree->minimumWidth(), 133);
    // A dock site is never lower than the window it holds (and its title bar).
    EXPECT_GE(FormMain->PanelTree->minimumHeight(), 96);
    EXPECT_GT(FormMain->PanelTree->minimumHeight(), FormTree->minimumHeight());
    EXPECT_EQ(FormMain->PanelTree->maximumWidth(), 512);
    EXPECT_GE(FormMain->PanelError->minimumHeight(), 48);
    EXPECT_GT(FormMain->PanelError->minimumHeight(), FormError->minimumHeight());
    EXPECT_EQ(FormTree->minimumWidth(), 128);
    EXPECT_EQ(FormTree->minimumHeight(), 192);
    // The progress bar sits in status panel 0, which is as wide as the tree's site + 2.
    EXPECT_EQ(FormMain->StatusBarMain->PanelWidth(0), FormMain->PanelTree->width() + 2);
    EXPECT_EQ(FormMain->ProgressBar1->parentWidget(), FormMain->StatusBarMain->Panel(0));
    EXPECT_EQ(FormMain->ProgressBar1->width(), FormMain->StatusBarMain->PanelWidth(0) - 2);
}

TEST_F(Startup, CloseQuestionPaths)
{
    struct Case
    {
        const char* name;
        bool modified;
        QString project;
        bool autoSave;
        QString question;  // empty: no question
        int answer;
        bool closes;
    } cases[] = {
        {"not modified", false, "", false, "", 0, true},
        {"unnamed, No", true, "", false, "Сохранить текущий проект?", IDNO, true},
        {"unnamed, Cancel", true, "", false, "Сохранить текущий проект?", IDCANCEL, false},
        {"named, Cancel", true, "/tmp/issue.kiv", false, "Сохранить проект issue.kiv?", IDCANCEL, false},
        // Yes on an unnamed project asks for a name; cancelling that keeps the program running.
        {"unnamed, Yes, save as cancelled", true, "", false, "Сохранить текущий проект?", IDYES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetProject();
        FormMain->Modified = c.modified;
        FormMain->ProjectFileName = c.project;
        FormMain->NAutoSaveProject->setChecked(c.autoSave);
        ModalScript script;
        if (!c.question.isEmpty())
            script.messageBox(c.question, c.answer);
        if (c.answer == IDYES)
            script.saveFile(QString());
        EXPECT_EQ(FormMain->FormClose(), c.closes);
        if (!c.question.isEmpty())
            EXPECT_EQ(script.Asked().value(0), c.question);
    }
}

TEST_F(Startup, AutoSaveOnClosingSavesWithoutAQuestionAndStaysOpenWhenTheSaveFails)
{
    const QString saved = tempDir.filePath("p.kiv");
    const struct
    {
        const char* name;
        QString file;
        qint64 room;     // bytes the disk takes before it is full; -1: no limit
        QString reason;  // empty: the save succeeds
    } cases[] = {
        {"the save succeeds", saved, -1, QString()},
        {"the folder no longer exists", tempDir.filePath("missing/p.kiv"), -1, bw::io::ErrorText(ENOENT)},
        {"the disk is full", saved, 8, bw::io::ErrorText(ENOSPC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetProject();
        QFile::remove(saved);
        AddNode(FormTree->TV_Title, nullptr, QStringLiteral("Поле"), 10, 0);
        FormMain->Modified = 1;
        FormMain->ProjectFileName = c.file;
        FormMain->NAutoSaveProject->setChecked(true);
        std::optional<io::ScopedFailingWrites> full;
        if (c.room >= 0)
            full.emplace(c.room);
        ModalScript script;
        if (!c.reason.isEmpty())
            script.messageBox(QStringLiteral("Не удалось сохранить проект в файл\n") + c.file + "\n" + c.reason, IDOK);
        EXPECT_EQ(FormMain->FormClose(), c.reason.isEmpty());
        EXPECT_EQ(FormMain->Modified, c.reason.isEmpty() ? 0 : 1);
        EXPECT_EQ(QFile::exists(saved), c.reason.isEmpty());
    }
    FormMain->NAutoSaveProject->setChecked(false);
    FormMain->ProjectFileName.clear();
}

TEST_F(Startup, ExceptionInAHandlerIsShownAndTheProgramGoesOn)
{
    ModalScript script;
    script.messageBox(QStringLiteral("сбой в обработчике"), IDOK);
    QTimer::singleShot(0, FormMain, [] { throw std::runtime_error("сбой в обработчике"); });
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(FormMain->isVisible());
}

// Each window docks only at its own site (the tree window at the left, the error list at
// the bottom of the source pages), floats when dragged out, and the "Окна" commands bring
// it back docked whether it floats or was closed.
TEST_F(Startup, DockSitesTakeOnlyTheirOwnWindowAndTheViewCommandsDockThemBack)
{
    EXPECT_TRUE(FormMain->PanelTreeDockOver(FormTree));
    EXPECT_FALSE(FormMain->PanelTreeDockOver(FormError));
    EXPECT_TRUE(FormMain->PanelErrorDockOver(FormError));
    EXPECT_FALSE(FormMain->PanelErrorDockOver(FormTree));

    struct SiteCase
    {
        QDockWidget* site;
        QMainWindow* host;
        Qt::DockWidgetArea area;
        QWidget* form;
        void (TFormMain::*view)(QObject*);
        bool viewDocksAFloatingWindow;  // the tree command only focuses a floating tree
    };
    const SiteCase cases[] = {
        {FormMain->PanelTree, FormMain, Qt::LeftDockWidgetArea, FormTree, &TFormMain::NViewTreeClick, false},
        {FormMain->PanelError, FormMain->PanelPages, Qt::BottomDockWidgetArea, FormError, &TFormMain::NViewErrorClick,
         true},
    };
    for (const SiteCase& c : cases)
    {
        SCOPED_TRACE(c.form->objectName().toStdString());
        if (c.site->isHidden())
            (FormMain->*c.view)(nullptr);
        ASSERT_FALSE(c.site->isHidden());
        EXPECT_EQ(c.site->allowedAreas(), c.area);
        EXPECT_EQ(c.host->dockWidgetArea(c.site), c.area);
        EXPECT_TRUE(c.site->features().testFlags(QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetMovable |
                                                 QDockWidget::DockWidgetClosable));
        EXPECT_EQ(c.site->widget(), c.form);
        EXPECT_EQ(c.site->windowTitle(), c.form->windowTitle());

        // Dragged out it floats with its form.
        c.site->setFloating(true);
        EXPECT_TRUE(c.site->isWindow());
        EXPECT_FALSE(c.site->isHidden());
        (FormMain->*c.view)(nullptr);
        EXPECT_EQ(c.site->isFloating(), !c.viewDocksAFloatingWindow);
        EXPECT_FALSE(c.site->isHidden());
        // Closed, floating or docked, the view command brings it back docked.
        c.form->close();
        EXPECT_TRUE(c.site->isHidden());
        (FormMain->*c.view)(nullptr);
        EXPECT_FALSE(c.site->isFloating());
        EXPECT_FALSE(c.site->isHidden());
        EXPECT_EQ(c.host->dockWidgetArea(c.site), c.area);
        EXPECT_EQ(c.form->parentWidget(), c.site);
    }

    // The tree command closes the docked tree window and shows it again docked.
    FormMain->NViewTreeClick(nullptr);
    EXPECT_TRUE(FormMain->PanelTree->isHidden());
    FormMain->NViewTreeClick(nullptr);
    EXPECT_FALSE(FormMain->PanelTree->isHidden());
    EXPECT_TRUE(FormTree->Docked());

    // The error list docks at the height the screen gave it.
    QApplication::processEvents();
    EXPECT_EQ(FormMain->PanelError->height(), 96);  // screen height / 8
    FormMain->PanelError->hide();
}

// The main window opens at its own size, centred, where the screen's available area takes
// it, and otherwise fitted into that area: its status bar and the docked error list stay
// reachable on a small screen and above a desktop panel.
TEST_F(Startup, TheMainWindowOpensInsideTheAvailableArea)
{
    FormMain->NViewErrorClick(nullptr);
    const QRect before = FormMain->geometry();
    const struct
    {
        const char* name;
        QRect area;
        bool fits;  // the window's own size fits
    } cases[] = {
        {"1920 x 1080, a panel below", QRect(0, 0, 1920, 1040), true},
        {"1280 x 900, a panel above", QRect(0, 28, 1280, 872), true},
        {"1366 x 768, a panel below", QRect(0, 0, 1366, 736), false},
        {"1024 x 600", QRect(0, 0, 1024, 600), false},
        {"1024 x 600 on a second screen, a panel at the left", QRect(1966, 0, 1024 - 48, 600), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormMain->PlaceOnScreen(c.area);
        QApplication::processEvents();
        const QRect frame = FormMain->frameGeometry();
        EXPECT_TRUE(c.area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height();
        for (QWidget* w : {static_cast<QWidget*>(FormMain->StatusBarMain), static_cast<QWidget*>(FormError)}) {
            SCOPED_TRACE(w->objectName().toStdString());
            ASSERT_TRUE(w->isVisible());
            EXPECT_TRUE(c.area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())));
        }
        EXPECT_GE(FormMain->width(), FormMain->minimumWidth());
        EXPECT_GE(FormMain->height(), FormMain->minimumHeight());
        const QSize margins = frame.size() - FormMain->size();
        if (c.fits) {
            EXPECT_EQ(FormMain->size(), QSize(1002, 750));
            EXPECT_LE((frame.center() - c.area.center()).manhattanLength(), 2);
        } else {
            // As large as the area takes, frame and all.
            EXPECT_EQ(FormMain->width(), std::min(1002, c.area.width() - margins.width()));
            EXPECT_EQ(FormMain->height(), c.area.height() - margins.height());
        }
    }

    // An area smaller than the window can be: its minimum size, the top left corner inside.
    const QRect tiny(100, 50, 300, 120);
    FormMain->PlaceOnScreen(tiny);
    const QSize margins = FormMain->frameGeometry().size() - FormMain->size();
    EXPECT_EQ(FormMain->frameGeometry().size(), (FormMain->minimumSize() + margins).expandedTo(tiny.size()));
    EXPECT_EQ(FormMain->frameGeometry().topLeft(), tiny.topLeft());

    FormMain->setGeometry(before);
    FormMain->PanelError->hide();
    QApplication::processEvents();
}

// Restored from maximised, a window that no longer fits its screen (it was put there larger
// than the screen) is fitted into it.
TEST_F(Startup, TheMainWindowRestoredFromMaximisedFitsTheScreen)
{
    const QRect area = sys::AvailableArea(FormMain->screen());
    const QRect before = FormMain->geometry();
    FormMain->setGeometry(area.left() + 60, area.top() + 40, area.width() + 200, area.height() + 150);
    QApplication::processEvents();
    ASSERT_FALSE(area.contains(FormMain->frameGeometry()));
    FormMain->showMaximized();
    QApplication::processEvents();
    FormMain->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(FormMain->frameGeometry()); }, 5000))
        << FormMain->frameGeometry().width() << "x" << FormMain->frameGeometry().height();
    EXPECT_EQ(FormMain->windowState(), Qt::WindowNoState);

    // A window that fits when it is restored is left where it was. (The offscreen platform
    // keeps no size of its own to restore, so the window system's report is sent here.)
    const QRect placed(area.topLeft() + QPoint(10, 10), FormMain->minimumSize().expandedTo(area.size() / 2));
    FormMain->setGeometry(placed);
    QApplication::processEvents();
    ASSERT_EQ(FormMain->geometry(), placed);
    QWindowStateChangeEvent restored(Qt::WindowMaximized);
    QApplication::sendEvent(FormMain, &restored);
    QApplication::processEvents();
    QApplication::processEvents();  // and the fit that the restore posted
    EXPECT_EQ(FormMain->geometry(), placed);
    FormMain->setGeometry(before);
    QApplication::processEvents();
}

// A window dragged out of its dock site floats wholly inside the available area of its
// screen, however tall it stood docked and wherever the operator lets it go.
TEST_F(Startup, FloatingWindowsLieWhollyOnTheirScreen)
{
    FormMain->NViewErrorClick(nullptr);
    const QRect area = sys::AvailableArea(FormMain->screen());
    const QRect mainBefore = FormMain->geometry();
    // A main window taller than the screen, its top half-way down: docked, both windows
    // reach below the screen's edge.
    FormMain->setGeometry(area.left() + 40, area.top() + area.height() / 2, 1002, area.height() + 400);
    QApplication::processEvents();
    FormMain->PanelPages->resizeDocks({FormMain->PanelError}, {area.height() + 100}, Qt::Vertical);
    QApplication::processEvents();

    struct Case
    {
        QDockWidget* site;
        QWidget* lowest;  // the part of the window the operator must still reach
    };
    const Case cases[] = {
        {FormMain->PanelTree, FormTree->StatusBar1},
        {FormMain->PanelError, FormError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site->objectName().toStdString());
        ASSERT_FALSE(c.site->isFloating());
        ASSERT_GT(c.site->height(), area.height());

        c.site->setFloating(true);
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(c.site->frameGeometry())) << c.site->frameGeometry().height();
        const QRect lowest(c.lowest->mapToGlobal(QPoint(0, 0)), c.lowest->size());
        EXPECT_TRUE(area.contains(lowest));
        // No smaller than it must be.
        EXPECT_GE(c.site->width(), c.site->minimumWidth());
        EXPECT_GE(c.site->height(), c.site->minimumHeight());
        // A floating window the operator moves afterwards goes where it is put.
        c.site->move(area.left() - 30, area.top() + 10);
        QApplication::processEvents();
        EXPECT_LT(c.site->frameGeometry().left(), area.left());
        c.site->setFloating(false);
    }

    // A window too large for the area even at its minimum keeps its top left corner in it.
    QWidget big(nullptr, Qt::Tool);
    big.setMinimumSize(area.width() + 50, 100);
    big.setGeometry(area.right() - 10, area.bottom() - 10, area.width() + 50, area.height() * 2);
    TFormMain::KeepOnScreen(&big);
    EXPECT_EQ(big.frameGeometry().topLeft(), area.topLeft());
    EXPECT_EQ(big.size(), QSize(area.width() + 50, area.height()));

    FormMain->setGeometry(mainBefore);
    FormMain->PanelError->hide();
    QApplication::processEvents();
}

// Every form the program shows modally lies wholly on a 1024 x 600 screen, each of its
// buttons inside it: the reference dialog (620 pixels high) and the rubricator (676) are
// lowered to fit, and on a screen that takes them they keep their own size.
TEST_F(Startup, FormsFitASmallScreen)
{
    const char* const names[] = {
        "FormEdit", "FormPages", "FormDateUni", "FormCodeVelk", "FormReMove", "FormAbout", "FormPrompt",
        "FormOperator", "FormLink", "FormControl", "FormLinkList", "FormGroupSectoring", "FormRubricator",
    };
    const struct
    {
        QSize screen;
        bool small;
    } screens[] = {{QSize(1024, 600), true}, {QSize(1280, 900), false}};
    for (const auto& s : screens) {
        sys::SetScreenSizeForTests(s.screen);
        const QRect area(QPoint(0, 0), s.screen);
        for (const char* name : names) {
            SCOPED_TRACE(std::string(name) + (s.small ? " on 1024 x 600" : " on 1280 x 900"));
            auto* form = FormMain->findChild<TForm*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
            ASSERT_NE(form, nullptr);
            const QSize own = form->size();
            form->show();
            QApplication::processEvents();
            EXPECT_TRUE(area.contains(form->frameGeometry()))
                << form->frameGeometry().y() << " + " << form->frameGeometry().height();
            for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(form))
                    continue;
                const QRect at(button->mapTo(form, QPoint(0, 0)), button->size());
                EXPECT_TRUE(form->rect().contains(at)) << button->objectName().toStdString();
            }
            if (!s.small)
                EXPECT_EQ(form->size(), own);
            form->hide();
            form->resize(own);
        }
    }
    sys::SetScreenSizeForTests(QSize(1024, 768));
}
