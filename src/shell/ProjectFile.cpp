// The project file over the document trees: the main window walks its trees to write the
// file and rebuilds them from the parsed records when it reads one.
#include "shell/ProjectFile.h"

#include "marking/UnitEdit.h"
#include "marking/UnitLink.h"
#include "platform/Icons.h"
#include "platform/Modal.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"
#include "platform/core/FileWriter.h"
#include "platform/core/RtfReader.h"
#include "shell/core/ProjectFormat.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>

namespace bw {

namespace {

ProjectCommitHook& commitHook()
{
    static ProjectCommitHook hook;
    return hook;
}

// Writes the bytes to a temporary file in the target's folder, checks every write and the
// flush to disk, and only then puts it in the target's place in one rename, so the target
// is never left half written or emptied.
io::WriteResult writeWholeFile(const QString& fileName, const QByteArray& bytes)
{
    return io::WriteFileReplacing(fileName, bytes, [&] { return !commitHook() || commitHook()(fileName); });
}

// The label a value node's stored text stands for. Labels are stored in windows-1251, so
// a character outside it ("α", "≥") comes back as "?". When the stored text is exactly what
// the code page made of the label that the value's content gives (by the label rule, or by
// the caption rule of references), that label is shown again; any other text, a real "?"
// among it, stays as it was stored.
QString restoredLabel(const QString& stored, const QByteArray& content)
{
    if (!stored.contains(QLatin1Char('?')) || content.isEmpty())
        return stored;
    QTextDocument document;
    if (!rtf::readRtf(content, &document))
        return stored;
    // The plain text as the value editor reads it: each line break is CR LF.
    QString text = document.toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\r\n"));
    text.replace(QChar(QChar::LineSeparator), QStringLiteral("\r\n"));
    for (const QString& label : {TFormEdit::LabelOf(text), TFormLink::NodeCaption(text)})
        if (project::isCodePageImage(stored, label))
            return label;
    return stored;
}

void scrollToLeft(TTreeView* tree)
{
    tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->minimum());
}

const QString kWarning = QStringLiteral("Предупреждение");
constexpr int kNotice = MB_TASKMODAL | MB_ICONEXCLAMATION;  // 0x2030
constexpr int kStop = MB_TASKMODAL | MB_ICONSTOP;           // 0x2010

}  // namespace

void SetProjectCommitHook(ProjectCommitHook hook)
{
    commitHook() = std::move(hook);
}

}  // namespace bw

// --- Writing ---------------------------------------------------------------------------------

bool TFormMain::SaveProjectFile(const QString& fileName, const QString& statusText)
{
    namespace pf = bw::project;
    if (!ConfirmReplacingChangedFile(fileName))
        return false;
    const int pageCount = FormTree->PageControl1->count();
    ProgressBar1->setRange(0, pageCount);
    ProgressBar1->setValue(0);
    StatusBarMain->SetPanelText(1, statusText);
    repaint();

    // Every section carries the language shown at the moment of saving. The trees are
    // written as they are, without switching the active page.
    const QString language = ST_Language->text();
    QByteArray out = pf::magicFor(TypeProject);
    WriteTreeSection(out, FormTree->TV_Title, pf::kTagTitle, language);
    ProgressBar1->setValue(1);
    for (int i = 1; i < pageCount; ++i) {
        WriteTreeSection(out, FormTree->Article(i)->TV_Article, pf::kTagArticle, language);
        ProgressBar1->setValue(i + 1);
    }
    for (const QString& path : SourceDocumentPaths())
        pf::writeSourceRecord(out, path);

    // A failed save leaves the file as it was; only a file that was there can be said to stay.
    const bool fileWasThere = QFileInfo(fileName).isFile();
    const bw::io::WriteResult saved = bw::writeWholeFile(fileName, out);
    EndRunStatus();
    if (!saved) {
        bw::MessageBox(QStringLiteral("Не удалось сохранить проект в файл\n") + fileName + QLatin1Char('\n') + saved.error
                           + (fileWasThere ? QStringLiteral("\nФайл на диске остался прежним, проект не сохранен.")
                                           : QStringLiteral("\nПроект не сохранен.")),
                       bw::kWarning, bw::kStop);
        return false;
    }
    StampedFileName = fileName;
    StampedFile = saved.stamp;
    return true;
}

bool TFormMain::ConfirmReplacingChangedFile(const QString& fileName)
{
    // Only the open project's own file, as this program last read or wrote it.
    if (ProjectFileName.isEmpty() || StampedFileName != ProjectFileName
        || QFileInfo(fileName).absoluteFilePath() != QFileInfo(ProjectFileName).absoluteFilePath())
        return true;
    const bw::io::FileStamp now = bw::io::StampOf(fileName);
    // A file deleted meanwhile holds nothing to lose.
    if (!now.exists || now == StampedFile)
        return true;
    return bw::MessageBox(QStringLiteral("Файл проекта ") + fileName
                              + QStringLiteral(" изменен другой программой после того, как он был открыт или "
                                               "сохранен.\nЗаменить его?"),
                          bw::kWarning,
                          // "Нет" is the default: a reflexive Enter keeps the other program's work.
                          bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION | bw::MB_YESNO | bw::MB_DEFBUTTON2)
        == bw::IDYES;
}

void TFormMain::WriteTreeSection(QByteArray& out, TTreeView* tree, char tag, const QString& language)
{
    namespace pf = bw::project;
    if (tag == pf::kTagTitle)
        pf::writeTitleSection(out, language, FormTree->PageControl1->count());
    else
        pf::writeArticleSection(out, language);

    for (TTreeNode* node : tree->AllNodes()) {
        pf::NodeRecord record;
        record.level = node->Level();
        record.image = node->ImageIndex();
        record.text = node->Text();
        if (TMyData* data = node->Data()) {
            // The repairs go into the payload itself: the document in memory keeps them.
            const TTreeNode* parent = node->Parent();
            pf::prepareContent(data->Content, RtfCharsetFix != 0,
                               pf::tailFixApplies(parent != nullptr, parent ? parent->Text() : QString()));
            record.placeIndex = data->PlaceIndex;
            record.flagInfo = data->FlagInfo;
            record.content = data->Content;
        }
        pf::writeNodeRecord(out, record);
    }
}

// --- Reading ---------------------------------------------------------------------------------

bool TFormMain::LoadProjectFile()
{
    namespace pf = bw::project;
    StatusBarMain->SetPanelText(1, QStringLiteral("Открытие проекта ..."));
    repaint();
    // Slots left from an earlier reading would point at nodes that no longer exist.
    LevelNodes.fill(nullptr);

    QString error;
    pf::ParsedProject parsed;
    {
        const bw::io::ReadResult read = bw::io::ReadWholeFile(ProjectFileName);
        if (read) {
            parsed = pf::parseProject(read.bytes);
            if (!parsed.readable)
                error = parsed.error + QStringLiteral(": файл короче заголовка проекта.");
            StampedFileName = ProjectFileName;
            StampedFile = read.stamp;
        } else {
            error = read.error;
        }
    }
    if (!error.isEmpty()) {
        StatusBarMain->SetPanelText(1, QString());
        bw::MessageBox(QStringLiteral("Не удалось открыть проект\n") + ProjectFileName + QLatin1Char('\n') + error,
                       bw::kWarning, bw::kNotice);
        return false;
    }

    TypeProject = parsed.kind;
    auto advance = [this] {
        if (ProgressBar1->maximum() != 0)
            ProgressBar1->setValue(ProgressBar1->value() + 1);
    };
    // The article tabs are laid out once, after the last one is read.
    const TFormTree::PageBatch batch(FormTree);
    for (qsizetype i = 0; i < parsed.records.size(); ++i) {
        const pf::ParsedRecord& r = parsed.records[i];
        switch (r.kind) {
        case pf::RecordKind::TitleSection:
            Open_TV(pf::kTagTitle, r.language, r.pageCount);
            advance();
            break;
        case pf::RecordKind::ArticleSection:
            bw::scrollToLeft(FormTree->CurrentTree());
            Open_TV(pf::kTagArticle, r.language, 0);
            advance();
            break;
        case pf::RecordKind::Node:
            Open_NODE(r.node.level, r.node.image, r.node.placeIndex, r.node.flagInfo,
                      r.node.flagInfo == 1 ? bw::restoredLabel(r.node.text, r.node.content) : r.node.text,
                      r.node.content);
            break;
        case pf::RecordKind::SourceDocument:
            break;  // the open command asks for a source document instead
        }
    }

    bw::scrollToLeft(FormTree->CurrentTree());
    FormTree->ShowArticleCount();
    EndRunStatus();

    // A damaged or foreign file is reported once, with all that was skipped, and what was
    // read stays unnamed: no save can then put the loss over the file.
    const QStringList damage = pf::damageSummary(parsed);
    if (!damage.isEmpty()) {
        ShowFormatError(QStringLiteral("Файл поврежден или не является файлом проекта.\n")
                        + damage.join(QLatin1Char('\n'))
                        + QStringLiteral("\n\nПрочитанное открыто как безымянный проект, файл на диске не изменен."));
        ProjectFileName.clear();
    }
    return true;
}

void TFormMain::Open_TV(char tag, const QString& language, int pageCount)
{
    LevelNodes.fill(nullptr);
    if (tag == bw::project::kTagTitle) {
        ST_Language->setText(language);
        ProgressBar1->setRange(0, std::max(0, pageCount));
    } else {
        // The page read before is complete: what its tree left for the event loop runs
        // now, so that thousands of articles do not pile up timers (each new one would
        // search them all).
        if (TTreeView* filled = FormTree->CurrentTree())
            filled->RunPendingTimers();
        // An article tab as the new-article command makes it; the language is not applied.
        QTabWidget* pages = FormTree->PageControl1;
        auto* page = new TPageArticle(this);
        const QSignalBlocker block(pages);
        const int index = pages->count();
        pages->addTab(page, bw::ImageList2(imgArticleTab), QString::number(index));
        pages->setCurrentIndex(index);
        FormTree->ParkTab(index - 1);
    }
    FormTree->UpdatePageView();
}

TTreeNode* TFormMain::Open_NODE(int level, int image, int placeIndex, int flagInfo, const QString& text,
                                const QByteArray& content)
{
    if (level < 0 || level >= int(LevelNodes.size()))
        return nullptr;
    TTreeView* tree = FormTree->CurrentTree();
    TTreeNode* parent = nullptr;
    if (level == 0) {
        if (text.contains(QStringLiteral("Раздел"))) {
            QTabWidget* pages = FormTree->PageControl1;
            pages->setTabIcon(pages->currentIndex(), bw::ImageList2(imgSectionTab));
        }
    } else {
        parent = LevelNodes[level - 1];
        // Without a node on the level above (or with one of another tree) it becomes a root.
        if (parent && parent->treeWidget() != tree)
            parent = nullptr;
    }

    auto* data = new TMyData;
    data->PlaceIndex = placeIndex;
    data->FlagInfo = flagInfo;
    data->Content = content;
    TTreeNode* node = tree->AddChild(parent, text, data);
    node->SetImageIndex(image);
    if (flagInfo != 0) {
        for (TTreeNode* p = parent; p; p = p->Parent())
            p->setExpanded(true);
    }
    LevelNodes[level] = node;
    return node;
}

void TFormMain::ShowFormatError(const QString& detail)
{
    bw::MessageBox(bw::project::formatErrorText(ProjectFileName, detail), bw::kWarning, bw::kNotice);
}
