// The main window's dispatch of checks, XML runs and previews; help, the about box,
// group marking and exit.
#include "export/UnitError.h"
#include "marking/UnitGroupSectoring.h"
#include "platform/Modal.h"
#include "converter/core/ChildProcess.h"
#include "shell/UnitAbout.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool JournalProject(const TFormMain& main)
{
    return main.TypeProject == QStringLiteral("журнал");
}

// The check and XML runs: the writer of the project's kind, for the Mode already set.
void RunWriter(const TFormMain& main)
{
    if (JournalProject(main))
        FormError->WriteJournalXml();
    else
        FormError->WriteBookXml();
}

}  // namespace

void TFormMain::connectDispatchCommands()
{
    auto bind = [this](QAction* action, void (TFormMain::*handler)(QObject*)) {
        connect(action, &QAction::triggered, this, [this, action, handler] { (this->*handler)(action); });
    };
    bind(NPreViewArticleHTML, &TFormMain::NPreViewArticleHTMLClick);
    bind(tbPreViewHTML, &TFormMain::NPreViewArticleHTMLClick);
    bind(NPreViewContent, &TFormMain::NPreViewContentClick);
    bind(tbPreViewIssue, &TFormMain::NPreViewContentClick);
    bind(NFindError, &TFormMain::NFindErrorClick);
    bind(tbFindError, &TFormMain::NFindErrorClick);
    bind(NRunXML_UNICODE, &TFormMain::NRunXML_UNICODEClick);
    bind(tbRunXML_unicode, &TFormMain::NRunXML_UNICODEClick);
    bind(NRunXML_ANSI, &TFormMain::NRunXML_ANSIClick);
    bind(tbRunXML_ansi, &TFormMain::NRunXML_ANSIClick);
    bind(N14, &TFormMain::N14Click);
    bind(NAbout, &TFormMain::NAboutClick);
    bind(NGroupSectoring, &TFormMain::NGroupSectoringClick);
    // Exit runs through its handler instead of the direct connection to close().
    disconnect(N_exit, &QAction::triggered, this, &QWidget::close);
    bind(N_exit, &TFormMain::N_exitClick);
}

void TFormMain::NPreViewArticleHTMLClick(QObject*)
{
    FormError->Mode = bw::rmPreview;
    const bool titlePage = FormTree->PageControl1->currentIndex() == 0;
    if (!titlePage)
        FormError->PreViewArticle();
    else if (JournalProject(*this))
        FormError->PreViewTitleJournal();
    else
        FormError->PreViewTitleBook();
}

void TFormMain::NPreViewContentClick(QObject*)
{
    FormError->Mode = bw::rmPreview;
    if (JournalProject(*this))
        FormError->PreViewIssue();
    else
        FormError->PreViewContent();
}

void TFormMain::NFindErrorClick(QObject*)
{
    FormError->Mode = bw::rmTest;
    RunWriter(*this);
}

void TFormMain::NRunXML_UNICODEClick(QObject*)
{
    FormError->Mode = bw::rmUnicode;
    RunWriter(*this);
}

void TFormMain::NRunXML_ANSIClick(QObject*)
{
    FormError->Mode = bw::rmAnsi;
    RunWriter(*this);
}

void TFormMain::N14Click(QObject*)
{
    // There is no WinHelp here: the help file opens in the desktop's viewer for it.
    const QString helpFile = QDir(StartDir).filePath(QStringLiteral("HelpBrindlewick.hlp"));
    if (!QFileInfo(helpFile).isFile()) {
        bw::ShowMessage(QStringLiteral("Файл справки не установлен: ") + QDir::toNativeSeparators(helpFile));
        return;
    }
    // Started with nothing of this program but its standard streams.
    QString why;
    if (!bw::proc::OpenInDesktop(helpFile, &why))
        bw::ShowMessage(QStringLiteral("Не удалось открыть файл справки ") + QDir::toNativeSeparators(helpFile) +
                        QStringLiteral(": ") + why);
}

void TFormMain::NAboutClick(QObject*)
{
    FormAbout->ShowModal();
}

void TFormMain::NGroupSectoringClick(QObject*)
{
    FormGroupSectoring->ShowModal();
}

void TFormMain::N_exitClick(QObject*)
{
    close();
}
