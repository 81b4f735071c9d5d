#include "shell/UnitMain.h"
#include "shell/UnitPageSource.h"
#include "support/AppFixture.h"

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

class SourcesInBrowser : public AppFixture
{
protected:
    void TearDown() override
    {
        while (FormMain->PageControlSource->count() > 1)
            delete FormMain->PageControlSource->widget(1);
        AppFixture::TearDown();
    }
};

TEST_F(SourcesInBrowser, ZoomOnAWordPageChecksItsRadioItemAndThirtyLeavesThemAlone)
{
    auto* page = new TPageSource(FormMain);
    const int index = FormMain->PageControlSource->addTab(page, "report.doc");
    FormMain->PageControlSource->setCurrentIndex(index);
    page->SourceKind = 1;
    QAction* item80 = FormMain->findChild<QAction*>("N80pr");
    QAction* item30 = FormMain->findChild<QAction*>("N30pr");
    FormMain->N100prClick(item80);
    FormMain->pmSourcePopup();
    EXPECT_TRUE(FormMain->NScale->isEnabled());
    EXPECT_TRUE(FormMain->NMoveToProject->isEnabled());
    EXPECT_TRUE(item80->isChecked());
    FormMain->N100prClick(item30);
    EXPECT_EQ(page->Zoom, 30);
    FormMain->pmSourcePopup();
    EXPECT_TRUE(item80->isChecked());
    EXPECT_FALSE(item30->isCheckable());
}

