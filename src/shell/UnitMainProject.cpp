// The main window's project commands: new, open, save, save as, auto-save, and the close
// query and clearing that stand around them.
#include "export/UnitError.h"
#include "platform/Modal.h"
#include "platform/core/ReadableFile.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"

#include <QFileInfo>
#include <QSignalBlocker>

namespace {
const QString kWarning = QStringLiteral("Предупреждение");
const QString kSaving = QStringLiteral("Сохранение проекта ...");
constexpr int kSaveQuestion = bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION | bw::MB_YESNOCANCEL;  // 0x2033
}  // namespace

void TFormMain::connectProjectCommands()
{
    connect(NNewProject_Journal, &QAction::triggered, this, [this] { NNewProject_JournalClick(NNewProject_Journal); });
    connect(NNewProject_Book, &QAction::triggered, this, [this] { NNewProject_BookClick(NNewProject_Book); });
    connect(tbNewProject, &QAction::triggered, this, [this] { tbNewProjectClick(tbNewProject); });
    for (QAction* a : {NOpenProject, tbOpenProject})
        connect(a, &QAction::triggered, this, [this, a] { NOpenProjectClick(a); });
    for (QAction* a : {NSaveProject, tbSaveProject})
        connect(a, &QAction::triggered, this, [this, a] { NSaveProjectClick(a); });
    connect(NSaveProjectAs, &QAction::triggered, this, [this] { NSaveProjectAsClick(NSaveProjectAs); });
    connect(NAutoSaveProject, &QAction::triggered, this, [this](bool checked) {
        // A checkable action has toggled itself already; the handler does the toggling.
        {
            const QSignalBlocker block(NAutoSaveProject);
            NAutoSaveProject->setChecked(!checked);
        }
        NAutoSaveProjectClick(NAutoSaveProject);
    });
    connect(NCNTNode, &QAction::triggered, this, [this] { NCNTNodeClick(NCNTNode); });
}

// --- Close query and clearing ----------------------------------------------------------------

void TFormMain::CloseProjectQuery(QObject* Sender)
{
    if (!Modified) {
        ClearProject();
        return;
    }
    const QString text = ProjectFileName.isEmpty()
        ? QStringLiteral("Сохранить текущий проект?")
        : QStringLiteral("Сохранить проект ") + QFileInfo(ProjectFileName).fileName() + QStringLiteral("?");
    switch (bw::MessageBox(text, kWarning, kSaveQuestion)) {
    case bw::IDYES:
        NSaveProjectClick(Sender);
        if (!Modified)
            ClearProject();
        break;
    case bw::IDNO:
        Modified = 0;
        ClearProject();
        break;
    default:
        break;
    }
}

void TFormMain::ClearProject()
{
    FormTree->TV_Title->ClearNodes();
    FormError->lvError->clear();
    FormError->close();  // hides the list's dock site
    // Each article tab frees the payloads of its tree with it.
    FormTree->DeleteArticles();
    // The reader's level slots must not outlive the nodes they name.
    LevelNodes.fill(nullptr);
    NSourceCloseAllClick(this);
    FormTree->ShowArticleCount();
    // The control sum of the last XML run (or a value count) belongs to the project that went.
    FormTree->StatusBar1->SetPanelText(2, QString());
    ProjectFileName.clear();
    LastXmlFileName.clear();
    Modified = 0;
    ST_Language->setText(QStringLiteral("RUS"));
}

// --- New and open ----------------------------------------------------------------------------

void TFormMain::NNewProject_JournalClick(QObject* Sender)
{
    NewProject(Sender);
}

void TFormMain::NNewProject_BookClick(QObject* Sender)
{
    NewProject(Sender);
}

void TFormMain::tbNewProjectClick(QObject* Sender)
{
    NewProject(Sender);
}

void TFormMain::NewProject(QObject* Sender)
{
    CloseProjectQuery(Sender);
    if (Modified)
        return;
    // The two menu items choose the kind; the tool button keeps the current one.
    if (Sender == NNewProject_Journal || Sender == NNewProject_Book) {
        TypeProject = Sender == NNewProject_Journal ? QStringLiteral("журнал") : QStringLiteral("книга");
        pTypeProject->setText(TypeProject);
    }
    UpdateCaption();
    FormTree->UpdatePageView();
}

void TFormMain::NOpenProjectClick(QObject* Sender)
{
    bw::FileDialogOptions dialog;
    dialog.filter = QStringLiteral("Файл проекта (*.kiv)|*.kiv|Все файлы|*.*");
    dialog.title = QStringLiteral("Загрузить проект");
    dialog.initialDir = ProjectFileName.isEmpty() ? StartDir : QFileInfo(ProjectFileName).absolutePath();
    if (!bw::ExecuteOpenDialog(dialog))
        return;
    repaint();
    // The project that is open already is not read again, even when it is modified.
    if (dialog.fileName == ProjectFileName)
        return;
    // A file that is no readable project (a pipe would block the program until someone
    // writes into it) is refused before the open project is cleared, so nothing is lost.
    if (const QString reason = bw::io::NotReadableReason(dialog.fileName); !reason.isEmpty()) {
        bw::MessageBox(QStringLiteral("Не удалось открыть проект\n") + dialog.fileName + QLatin1Char('\n') + reason,
                       kWarning, bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION);
        return;
    }
    CloseProjectQuery(Sender);
    if (Modified)
        return;

    ProjectFileName = dialog.fileName;
    LastSourceFileName = dialog.fileName;
    const bool loaded = LoadProjectFile();
    if (!loaded) {
        // What could be read is nothing: the document is empty and unnamed, so that no
        // later save or auto-save replaces the unreadable file with it.
        ProjectFileName.clear();
    }
    UpdateCaption();
    pTypeProject->setText(TypeProject);
    FormTree->UpdatePageView();
    // A damaged file was reported and left unnamed: the operator deals with that first.
    if (loaded && !ProjectFileName.isEmpty())
        NSourceOpenClick(NSourceOpen);
}

// --- Save and save as ------------------------------------------------------------------------

void TFormMain::NSaveProjectClick(QObject* Sender)
{
    if (ProjectFileName.isEmpty()) {
        NSaveProjectAsClick(Sender);
        return;
    }
    if (SaveProjectFile(ProjectFileName, kSaving))
        Modified = 0;
}

void TFormMain::NSaveProjectAsClick(QObject*)
{
    bw::FileDialogOptions dialog;
    dialog.defaultExt = QStringLiteral("kiv");
    dialog.filter = QStringLiteral("Файл проекта (*.kiv)|*.kiv");
    dialog.title = QStringLiteral("Сохранить проект");
    // The name of the issue (or the book) the project holds, as its XML files are named.
    const QString stem = TypeProject == QStringLiteral("журнал") ? FormError->MakeJournalFileStem(1)
                                                                  : FormError->MakeBookFileStem();
    dialog.fileName = stem + QStringLiteral("project");
    dialog.initialDir = ProjectFileName.isEmpty() ? StartDir : QFileInfo(ProjectFileName).absolutePath();
    dialog.overwritePrompt = true;
    if (!bw::ExecuteSaveDialog(dialog))
        return;
    // The project takes the new name only once it is saved under it.
    if (!SaveProjectFile(dialog.fileName, kSaving))
        return;
    ProjectFileName = dialog.fileName;
    UpdateCaption();
    Modified = 0;
}

void TFormMain::NAutoSaveProjectClick(QObject*)
{
    NAutoSaveProject->setChecked(!NAutoSaveProject->isChecked());
}
