// The frame of a check or XML run shared by the journal and book writers: node count,
// reset, work file and declaration, the operator card's date and control sum, the page
// comparison, saving and showing the work file, and the final decision.
#include "export/UnitControl.h"
#include "export/UnitError.h"

#include "platform/Forms.h"
#include "platform/Modal.h"
#include "platform/core/FileWriter.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitPageSource.h"
#include "shell/UnitTree.h"

#include <QDir>

std::function<QDateTime()> TFormError::Clock;
std::function<QWidget*(QWidget* owner)> TFormError::MakeXmlPage;

namespace {

const QString kNoData = QStringLiteral("нет данных");

int CountTree(const TTreeView* tree)
{
    int count = 0;
    for (const TTreeNode* node : tree->AllNodes()) {
        const QString text = node->Text();
        const TMyData* data = node->Data();
        if (data && data->FlagInfo != 0 && text != kNoData) {
            ++count;
            // A page range counts as two pages.
            const TTreeNode* parent = node->Parent();
            if (parent && parent->Text().contains(QStringLiteral("Страницы")) && text.contains(QLatin1Char('-')))
                ++count;
            continue;
        }
        // These categories carry their value in their caption.
        if (text.contains(QStringLiteral("Код страны")))
            ++count;
        if (text.contains(QStringLiteral("Тип статьи")))
            ++count;
    }
    return count;
}

// The icon of a work file's tab: that of the command that makes the file.
QIcon XmlTabIcon(int image)
{
    switch (image) {
    case 7: return FormMain->tbFindError->icon();
    case 8: return FormMain->tbRunXML_unicode->icon();
    default: return FormMain->tbRunXML_ansi->icon();
    }
}

}  // namespace

int TFormError::ControlSum(const QDateTime& time, int cntnode)
{
    // The digits of hh:mm:ss: A reads the tens of seconds, minutes and hours, B the
    // units of hours, minutes and seconds.
    const QTime clock = time.time();
    const int h = clock.hour();
    const int m = clock.minute();
    const int s = clock.second();
    const int a = s / 10 * 100 + m / 10 * 10 + h / 10;
    const int b = h % 10 * 100 + m % 10 * 10 + s % 10;
    const QDate date = time.date();
    return a + b + a * b + date.month() * date.day() + cntnode + 1000000;
}

int TFormError::CountNodes()
{
    int count = CountTree(FormTree->TV_Title);
    for (int page = 1; page <= FormTree->ArticleCount(); ++page)
        count += CountTree(FormTree->Article(page)->TV_Article);
    return count;
}

QString TFormError::LastPage(const QString& pages)
{
    const qsizetype dash = pages.indexOf(QLatin1Char('-'));
    return dash < 0 ? pages : pages.mid(dash + 1);
}

bool TFormError::BeginXmlRun(XmlRun& run, const QString& kind, const QString& stem, bool keepFileNames)
{
    QString declaration;
    QString suffix;
    switch (Mode) {
    case bw::rmTest:
        run.WorkFile = kind + QStringLiteral("_test.xml");
        declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        run.TabImage = 7;
        break;
    case bw::rmUnicode:
        suffix = QStringLiteral("unicode.xml");
        run.WorkFile = kind + QStringLiteral("_unicode.xml");
        declaration = QStringLiteral("<?xml version=\"1.0\" standalone=\"no\" ?>");
        run.TabImage = 8;
        break;
    case bw::rmAnsi:
        suffix = QStringLiteral("ansi.xml");
        run.WorkFile = kind + QStringLiteral("_ansi.xml");
        declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
        run.TabImage = 9;
        break;
    default:
        return false;  // previews have a frame of their own
    }

    FormMain->ProgressBar1->setMaximum(FormTree->PageControl1->count());
    FormMain->ProgressBar1->setValue(0);
    FormControl->lvControl->clear();
    run.NodeCount = CountNodes();

    const QStringList fileNames = FileNames;
    ResetRun();
    if (keepFileNames)
        FileNames = fileNames;
    DuplicateCount = 0;

    if (Mode == bw::rmUnicode)
        Output.append("\xFF\xFE", 2);  // byte-order mark of UTF-16LE
    WriteElement(0, declaration, QString(), nullptr);
    run.SaveName = stem + suffix;
    return true;
}

void TFormError::WriteRunCard(XmlRun& run, int level, const QString& countTag)
{
    run.Time = Clock ? Clock() : QDateTime::currentDateTime();
    run.Sum = ControlSum(run.Time, run.NodeCount);
    WriteElement(level, QStringLiteral("<date>") + run.Time.toString(QStringLiteral("yyyy-MM-dd_HH:mm:ss"))
                            + QStringLiteral("</date>"),
                 QString(), nullptr);
    WriteElement(level, QStringLiteral("<%1>%2</%1>").arg(countTag).arg(run.NodeCount), QString(), nullptr);
    WriteElement(level, QStringLiteral("<cs>%1</cs>").arg(run.Sum), QString(), nullptr);
}

void TFormError::ComparePages(const QString& issuePages, const QString& issueLast, const QString& articlePages,
                              const QString& articleLast, int pageIndex, const QString& place)
{
    if (issueLast != articleLast) {
        FormControl->IssuePages = issuePages;
        FormControl->LastArticlePages = articlePages;
        AddError(pageIndex, place, -1);
    } else {
        FormControl->IssuePages.clear();
        FormControl->LastArticlePages.clear();
    }
}

void TFormError::FinishXmlRun(const XmlRun& run)
{
    for (const TControlRow& row : ControlRows)
        FormControl->AddRow(row.Caption, row.Value);

    // The work file in the start folder; a failed write leaves the earlier file as it
    // was and ends the run, so nothing stale is shown or offered for saving.
    const QString path = QDir(FormMain->StartDir).filePath(run.WorkFile);
    const bw::io::WriteResult written = bw::io::WriteFileReplacing(path, Output);
    if (!written) {
        bw::MessageBox(QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(path)
                           + QStringLiteral(":\n") + written.error,
                       QStringLiteral("Ошибка"), bw::MB_TASKMODAL | bw::MB_ICONSTOP);
        if (ErrorCount + WarningCount > 0)
            FormMain->NViewErrorClick(FormMain->NViewError);
        return;
    }

    // One work file is shown at a time.
    QTabWidget* pages = FormMain->PageControlSource;
    for (int i = pages->count() - 1; i >= 1; --i)
        if (pages->tabText(i).endsWith(QLatin1String(".xml")))
            delete pages->widget(i);

    FormMain->ProgressBar1->setMaximum(100);
    FormMain->StatusBarMain->SetPanelText(1, QStringLiteral("Open XML"));

    QWidget* page = MakeXmlPage ? MakeXmlPage(FormMain) : new TPageSource(FormMain);
    page->setProperty("Hint", run.SaveName);  // the save commands propose it
    page->setProperty("ImageIndex", run.TabImage);
    const int index = pages->addTab(page, XmlTabIcon(run.TabImage), run.WorkFile);
    pages->setTabToolTip(index, run.SaveName);  // the tab shows its hint
    if (auto* source = qobject_cast<TPageSource*>(page)) {
        source->CppWebBrowser->Navigate(path);
        source->CppWebBrowser->WaitWhileBusy();
    }
    pages->setCurrentIndex(pages->count() - 1);

    FormTree->StatusBar1->SetPanelText(2, QString::number(run.Sum));

    if (DuplicateCount > 0)
        bw::ShowMessage(QStringLiteral("Внимание! Присутствует дублирование имен файлов полных текстов"));

    const bool delivery = Mode == bw::rmUnicode || Mode == bw::rmAnsi;
    if (ErrorCount > 0) {
        FormMain->NViewErrorClick(FormMain->NViewError);
        if (delivery)
            bw::MessageBox(QStringLiteral("Найдены ошибки разметки! Сохранение XML-файла невозможно!"),
                           QStringLiteral("Ошибка"), bw::MB_TASKMODAL | bw::MB_ICONSTOP);
        return;
    }
    if (WarningCount > 0)
        FormMain->NViewErrorClick(FormMain->NViewError);
    if (!delivery) {
        bw::ShowMessage(QStringLiteral("Критических ошибок не обнаружено!\nВозможна генерация XML-файла."));
        return;
    }
    if (FormControl->ShowModal() == bw::mrOk)
        FormMain->SaveXmlAs(run.WorkFile, run.SaveName);
}
