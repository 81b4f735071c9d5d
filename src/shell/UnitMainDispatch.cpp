// The main window's dispatch of checks, XML runs and previews; help and the about box.
#include "shell/UnitMain.h"

void TFormMain::connectDispatchCommands()
{
    NotAvailableYet({NPreViewArticleHTML, tbPreViewHTML, NGroupSectoring, NPreViewContent, tbPreViewIssue, NFindError,
                     tbFindError, NRunXML_UNICODE, tbRunXML_unicode, NRunXML_ANSI, tbRunXML_ansi, N14, NAbout});
}
