#include "support/AppFixture.h"

#include "export/UnitError.h"
#include "platform/Icons.h"
#include "platform/System.h"
#include "shell/AppForms.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"

#include <QApplication>

namespace bw::test {

namespace {
QString g_startDir;

void ensureForms()
{
    if (FormMain)
        return;
    sys::SetScreenSizeForTests(QSize(1024, 768));  // the size limits depend on it
    CreateForms();
    g_startDir = FormMain->StartDir;
    FormMain->show();
    QApplication::processEvents();
}
}  // namespace

void ResetProject()
{
    // The program's own clear, then what a fresh start leaves besides.
    FormMain->ClearProject();
    FormMain->TypeProject = QStringLiteral("журнал");
    FormMain->pTypeProject->setText(FormMain->TypeProject);
    FormMain->LastSourceFileName.clear();
    FormMain->AutoAuthorUnion = 0;
    FormMain->NAutoSaveProject->setChecked(false);
    FormMain->UpdateCaption();
    FormError->ErrorCount = 0;
    FormError->WarningCount = 0;
    FormError->Mode = rmPreview;
    FormTree->UpdatePageView();
}

QString AppFixture::StartDirAtCreation()
{
    return g_startDir;
}

void AppFixture::SetUp()
{
    ensureForms();
    ResetProject();
    // Work files, XML and previews go to the start folder: a test's own folder.
    FormMain->StartDir = tempDir.path();
    // Their pages are made without a browser (the sanitizer build runs these tests);
    // browser tests put the program's own pages back.
    TFormError::MakeXmlPage = [](QWidget* owner) { return new QWidget(owner); };
    TFormError::MakePreviewPage = [](QWidget* owner) { return new QWidget(owner); };
}

void AppFixture::TearDown()
{
    TFormError::MakeXmlPage = {};
    TFormError::MakePreviewPage = {};
    setModalHandler({});
}

int AppFixture::AddArticlePage()
{
    auto* page = new TPageArticle(FormMain);
    const QSignalBlocker block(FormTree->PageControl1);
    const int index = FormTree->PageControl1->addTab(page, ImageList2(imgArticleTab), QString());
    FormTree->PageControl1->setTabText(index, QString::number(index));
    FormTree->PageControl1->setCurrentIndex(index);
    FormTree->ShowArticleCount();
    FormTree->UpdatePageView();
    return index;
}

TTreeNode* AppFixture::AddNode(TTreeView* tree, TTreeNode* parent, const QString& text, int placeIndex, int flagInfo)
{
    auto* data = new TMyData;
    data->PlaceIndex = placeIndex;
    data->FlagInfo = flagInfo;
    TTreeNode* node = tree->AddChild(parent, text, data);
    node->SetImageIndex(flagInfo ? imgValue : imgField);
    if (!flagInfo)
        tree->SortByPlaceIndex();
    return node;
}

}  // namespace bw::test
