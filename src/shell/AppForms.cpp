/*
 * Creates every form of the program into its global pointer, with the main window first, and frees
 * them again. Each other form receives FormMain as its owner, so deleting FormMain deletes them
 * all. DestroyForms therefore frees only FormMain and then sets every pointer to null, so that
 * none still points at a freed form.
 */
#include "shell/AppForms.h"

#include "export/UnitControl.h"
#include "export/UnitError.h"
#include "marking/UnitCodeVelk.h"
#include "marking/UnitDateUni.h"
#include "marking/UnitEdit.h"
#include "marking/UnitGroupSectoring.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitLink.h"
#include "marking/UnitLinkList.h"
#include "marking/UnitOperator.h"
#include "marking/UnitPages.h"
#include "marking/UnitPrompt.h"
#include "marking/UnitWork.h"
#include "rubricator/UnitRubricator.h"
#include "shell/UnitAbout.h"
#include "shell/UnitMain.h"
#include "shell/UnitReMove.h"
#include "shell/UnitTest.h"
#include "shell/UnitTree.h"

namespace bw {

// FormMain must exist before the rest, because every other constructor receives it as the owner.
void CreateForms()
{
    // The first form is the main window; the others belong to it and live as long.
    FormMain = new TFormMain;
    FormInstrument = new TFormInstrument(FormMain);
    FormTree = new TFormTree(FormMain);
    FormEdit = new TFormEdit(FormMain);
    FormPages = new TFormPages(FormMain);
    FormDateUni = new TFormDateUni(FormMain);
    FormCodeVelk = new TFormCodeVelk(FormMain);
    FormWork = new TFormWork(FormMain);
    FormError = new TFormError(FormMain);
    FormReMove = new TFormReMove(FormMain);
    FormAbout = new TFormAbout(FormMain);
    FormTest = new TFormTest(FormMain);
    FormPrompt = new TFormPrompt(FormMain);
    FormOperator = new TFormOperator(FormMain);
    FormLink = new TFormLink(FormMain);
    FormControl = new TFormControl(FormMain);
    FormLinkList = new TFormLinkList(FormMain);
    FormGroupSectoring = new TFormGroupSectoring(FormMain);
    FormRubricator = new TFormRubricator(FormMain);
}

void DestroyForms()
{
    // The pointers below are set to null only after this delete, because their forms are freed
    // with FormMain.
    delete FormMain;  // owns every other form
    FormMain = nullptr;
    FormInstrument = nullptr;
    FormTree = nullptr;
    FormEdit = nullptr;
    FormPages = nullptr;
    FormDateUni = nullptr;
    FormCodeVelk = nullptr;
    FormWork = nullptr;
    FormError = nullptr;
    FormReMove = nullptr;
    FormAbout = nullptr;
    FormTest = nullptr;
    FormPrompt = nullptr;
    FormOperator = nullptr;
    FormLink = nullptr;
    FormControl = nullptr;
    FormLinkList = nullptr;
    FormGroupSectoring = nullptr;
    FormRubricator = nullptr;
}

}  // namespace bw
