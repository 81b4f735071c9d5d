// The main window's project commands: new, open, save, save as, auto-save.
#include "shell/UnitMain.h"

void TFormMain::connectProjectCommands()
{
    NotAvailableYet({NNewProject_Journal, NNewProject_Book, tbNewProject, NOpenProject, tbOpenProject, NSaveProjectAs,
                     NCNTNode});
    for (QAction* a : {NSaveProject, tbSaveProject})
        connect(a, &QAction::triggered, this, [this, a] { NSaveProjectClick(a); });
}

void TFormMain::NSaveProjectClick(QObject*)
{
    NotAvailableYet(NSaveProject->text());
}

bool TFormMain::SaveProjectFile(const QString&, const QString&)
{
    NotAvailableYet(NSaveProject->text());
    return false;
}
