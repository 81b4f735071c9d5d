// The error list window: its rows, the jump to a row's page and its docking.
#include "export/UnitError.h"

#include "platform/Icons.h"
#include "platform/System.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

TFormError* FormError = nullptr;

namespace {

// The list takes its rows while a run writes, mostly hidden. Qt restarts a timer for each
// row added to a hidden view, and each restart searches every timer of the program; the
// rows are laid out once instead, when the list is shown.
class ErrorRows : public QTreeWidget
{
public:
    explicit ErrorRows(QWidget* parent)
        : QTreeWidget(parent)
    {
    }

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override
    {
        if (isVisible())
            QTreeWidget::rowsInserted(parent, start, end);
        else
            scheduleDelayedItemsLayout();
    }
};

// The message of a code; empty for the codes without one.
QString ErrorMessage(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Обязательное поле");
    case 2: return QStringLiteral("Совпадение страниц");
    case 3: return QStringLiteral("Некорректное значение");
    case 0: return QStringLiteral("Нет данных");
    case -1: return QStringLiteral("Несоответствие страниц выпуска и последней статьи");
    case -2: return QStringLiteral("Отсутствуют инициалы автора");
    case -3: return QStringLiteral("Автокомпиляция данных");
    default: break;
    }
    if (code >= 11 || code <= -11)
        return QStringLiteral("Максимальный размер %1 символов").arg(code > 0 ? code : -code);
    return QString();
}

QIcon RowImage(int image)
{
    static const QIcon error = bw::GlyphIcon(QStringLiteral("×"), QColor(0xC6, 0x28, 0x28));
    static const QIcon warning = bw::GlyphIcon(QStringLiteral("!"), QColor(0xF9, 0xA8, 0x25), Qt::black);
    return image == TFormError::imgError ? error : warning;
}

}  // namespace

TFormError::TFormError(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormError"));
    setWindowTitle(QStringLiteral("Диагностика ошибок"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setGeometry(325, 426, 756, 392);

    lvError = new ErrorRows(this);
    lvError->setObjectName(QStringLiteral("lvError"));
    lvError->setColumnCount(3);
    lvError->setHeaderHidden(true);
    lvError->setRootIsDecorated(false);
    lvError->setItemsExpandable(false);
    lvError->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvError->setSelectionMode(QAbstractItemView::SingleSelection);
    lvError->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvError->setUniformRowHeights(true);  // thousands of rows after a large run
    lvError->setColumnWidth(1, 350);
    lvError->header()->setStretchLastSection(true);
    QFont font = lvError->font();
    font.setPixelSize(12);
    lvError->setFont(font);
    QPalette palette = lvError->palette();
    palette.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    // The selection stays visible while the list has no focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    lvError->setPalette(palette);
    // The kind column fits its longest kind with its image, in the list's own font and style.
    {
        auto* probe = new QTreeWidgetItem(lvError, {QStringLiteral("Предупреждение")});
        probe->setIcon(0, RowImage(imgWarning));
        lvError->resizeColumnToContents(0);
        const int fit = lvError->columnWidth(0);
        delete probe;
        lvError->setColumnWidth(0, std::max(122, fit));
    }
    connect(lvError, &QTreeWidget::itemClicked, this, [this] { lvErrorDblClick(); });
    connect(lvError, &QTreeWidget::itemDoubleClicked, this, [this] { lvErrorDblClick(); });
    lvError->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvError);

    FormCreate();
}

void TFormError::FormCreate()
{
    const QSize screen = bw::sys::ScreenSize();
    setMinimumSize(screen.width() / 4, screen.height() / 16);
    FormMain->DockForm(this, FormMain->PanelError);
}

void TFormError::FormClose(bw::CloseAction& action)
{
    // The list is its dock site: closing hides the site, docked or floating, and the
    // "Окна" command docks it again.
    if (auto* site = qobject_cast<QDockWidget*>(parentWidget())) {
        site->hide();
        action = bw::CloseAction::None;
        return;
    }
    action = bw::CloseAction::Hide;
}

bool TFormError::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lvError && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            lvErrorKeyDown(13);
    }
    return bw::TForm::eventFilter(watched, event);
}

bool TFormError::Docked() const
{
    const auto* site = qobject_cast<const QDockWidget*>(parentWidget());
    return site && !site->isFloating();
}

void TFormError::ResetRun()
{
    ErrorCount = 0;
    WarningCount = 0;
    lvError->clear();
    ValueFlag = 0;
    FileNames.clear();
    Output.clear();
    ControlRows.clear();
}

void TFormError::AddError(int pageIndex, const QString& place, int code)
{
    auto* row = new QTreeWidgetItem(lvError);
    row->setData(0, PageIndexRole, pageIndex);
    row->setText(1, place);
    const bool error = code >= 1;
    row->setText(0, error ? QStringLiteral("Ошибка") : QStringLiteral("Предупреждение"));
    const QString message = ErrorMessage(code);
    if (!message.isEmpty())
        row->setText(2, message);
    const int image = error ? imgError : imgWarning;
    row->setIcon(0, RowImage(image));
    row->setData(0, ImageRole, image);
    if (error)
        ++ErrorCount;
    else
        ++WarningCount;
}

void TFormError::lvErrorDblClick()
{
    const QList<QTreeWidgetItem*> selected = lvError->selectedItems();
    if (selected.isEmpty())
        return;
    const int page = selected.first()->data(0, PageIndexRole).toInt();
    const QTabWidget* pages = FormTree->PageControl1;
    if (page != pages->currentIndex() && page >= 0 && page < pages->count())
        FormTree->SetActivePage(page);
    FormTree->UpdatePageView();
}

void TFormError::lvErrorKeyDown(int key)
{
    if (key == 13)
        lvErrorDblClick();
}
