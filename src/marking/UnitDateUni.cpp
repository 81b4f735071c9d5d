/*
 * Runs the universal date dialog, which takes one or two years in digit-only edits and, on three
 * tabs, up to two checked months, seasons or quarters. FormShow resets every control, lets
 * bw::unidate::Parse fill them from Value, and snapshots that state. BB_OkClick passes the
 * controls to bw::unidate::Build, which either yields the value to store or a message and a field
 * to focus. FormClose puts the snapshot and the opening Value back on any close that is not mrOk.
 * The hidden day edits and the codes Parse returned go back to Build as they were read.
 */
#include "marking/UnitDateUni.h"

#include "marking/core/DialogValues.h"
#include "marking/core/UniDate.h"
#include "platform/Application.h"
#include "platform/Modal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

TFormDateUni* FormDateUni = nullptr;

namespace {

// Builds a list whose items are all unchecked and which has no scroll bars, so fitCheckList has to
// give it room for every item.
QListWidget* makeCheckList(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// Fits a list to its items: `rows` items from top to bottom in each column.
void fitCheckList(QListWidget* list, int rows, int columns)
{
    // Item height comes from the first item, since sizes are uniform, and column width from the
    // widest item plus 24 pixels. For the months, with 6 rows and 2 columns, January to June fill
    // the first column and July to December the second.
    const QSize item = list->sizeHintForIndex(list->model()->index(0, 0));
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, list->sizeHintForIndex(list->model()->index(i, 0)).width());
    const int columnWidth = widest + 24;
    // A single column needs no wrapping, because the list's default flow already runs downwards.
    if (columns > 1) {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(true);
        list->setGridSize(QSize(columnWidth, item.height()));
    }
    const int frame = 2 * list->frameWidth();
    // The size covers exactly rows by columns items plus both frames and 4 pixels, because without
    // scroll bars any item outside it could not be reached.
    list->setFixedSize(columns * columnWidth + frame + 4, rows * item.height() + frame + 4);
}

// checks must have at least as many entries as the list has items; each state change emits
// itemChanged, so the two-check limit runs here as well.
void setChecks(QListWidget* list, const bool* checks)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
}

// Reads the first N items, so the list must have at least N.
template <std::size_t N>
void readChecks(const QListWidget* list, std::array<bool, N>& checks)
{
    for (std::size_t i = 0; i < N; ++i)
        checks[i] = list->item(static_cast<int>(i))->checkState() == Qt::Checked;
}

// With keep false every entry is 0, so only the active page's checks are snapshotted, and a
// restore leaves the other pages unchecked.
template <std::size_t N>
void saveChecks(const QListWidget* list, bool keep, std::array<int, N>& saved)
{
    for (std::size_t i = 0; i < N; ++i)
        saved[i] = keep && list->item(static_cast<int>(i))->checkState() == Qt::Checked ? 1 : 0;
}

template <std::size_t N>
void restoreChecks(QListWidget* list, const std::array<int, N>& saved)
{
    for (std::size_t i = 0; i < N; ++i)
        list->item(static_cast<int>(i))->setCheckState(saved[i] ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

TFormDateUni::TFormDateUni(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormDateUni"));
    setWindowTitle(QStringLiteral("Универсальная дата"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    // Every edit made here sends its key presses through eventFilter; its width fits maxLength
    // zeros plus 20 pixels.
    auto makeEdit = [this](QWidget* parent, const QString& name, int maxLength, bool bold) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(name);
        edit->setMaxLength(maxLength);
        if (bold) {
            QFont f = edit->font();
            f.setBold(true);
            edit->setFont(f);
        }
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(maxLength, QLatin1Char('0'))) + 20);
        edit->installEventFilter(this);
        return edit;
    };
    auto makeLabel = [](QWidget* parent, const QString& name, const QString& text) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(name);
        return label;
    };

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label3 = makeLabel(Panel1, QStringLiteral("Label3"), QStringLiteral(" Год(ы)"));
    Edit1 = makeEdit(Panel1, QStringLiteral("Edit1"), 4, true);
    Label1 = makeLabel(Panel1, QStringLiteral("Label1"), QStringLiteral(" _ "));
    Edit2 = makeEdit(Panel1, QStringLiteral("Edit2"), 4, true);
    Label3->setBuddy(Edit1);
    auto* years = new QHBoxLayout(Panel1);
    years->setContentsMargins(0, 0, 0, 0);
    years->addStretch();
    years->addWidget(Label3);
    years->addSpacing(6);
    years->addWidget(Edit1);
    years->addWidget(Label1);
    years->addWidget(Edit2);
    years->addStretch();

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setUsesScrollButtons(false);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));

    CheckListBox1 = makeCheckList(TabSheet1, QStringLiteral("CheckListBox1"),
        {QStringLiteral(" Январь"), QStringLiteral(" Февраль"), QStringLiteral(" Март"), QStringLiteral(" Апрель"),
         QStringLiteral(" Май"), QStringLiteral(" Июнь"), QStringLiteral(" Июль"), QStringLiteral(" Август"),
         QStringLiteral(" Сентябрь"), QStringLiteral(" Октябрь"), QStringLiteral(" Ноябрь"), QStringLiteral(" Декабрь")});
    fitCheckList(CheckListBox1, 6, 2);
    Label2 = makeLabel(TabSheet1, QStringLiteral("Label2"), QStringLiteral("Число(а)"));
    Edit3 = makeEdit(TabSheet1, QStringLiteral("Edit3"), 2, false);
    Edit4 = makeEdit(TabSheet1, QStringLiteral("Edit4"), 2, false);
    // Days come only with an opened value and leave unchanged: they are not shown.
    Label2->setVisible(false);
    Edit3->setVisible(false);
    Edit4->setVisible(false);
    auto* months = new QVBoxLayout(TabSheet1);
    months->addWidget(CheckListBox1, 0, Qt::AlignHCenter);
    auto* days = new QHBoxLayout;
    days->addWidget(Label2);
    days->addWidget(Edit3);
    days->addWidget(Edit4);
    days->addStretch();
    months->addLayout(days);

    CheckListBox2 = makeCheckList(TabSheet2, QStringLiteral("CheckListBox2"),
        {QStringLiteral(" Весна"), QStringLiteral(" Лето"), QStringLiteral(" Осень"), QStringLiteral(" Зима")});
    fitCheckList(CheckListBox2, 4, 1);
    auto* seasons = new QVBoxLayout(TabSheet2);
    seasons->addWidget(CheckListBox2, 0, Qt::AlignHCenter | Qt::AlignTop);

    CheckListBox3 = makeCheckList(TabSheet3, QStringLiteral("CheckListBox3"),
        {QStringLiteral(" 1-й квартал"), QStringLiteral(" 2-й квартал"), QStringLiteral(" 3-й квартал"),
         QStringLiteral(" 4-й квартал")});
    fitCheckList(CheckListBox3, 4, 1);
    auto* quarters = new QVBoxLayout(TabSheet3);
    quarters->addWidget(CheckListBox3, 0, Qt::AlignHCenter | Qt::AlignTop);

    PageControl1->addTab(TabSheet1, QStringLiteral("  Месяц  "));
    PageControl1->addTab(TabSheet2, QStringLiteral("  Время года  "));
    PageControl1->addTab(TabSheet3, QStringLiteral("  Квартал  "));

    // itemChanged fires for programmatic check changes as well as for clicks, so the two-check
    // limit also applies while ParseValue and RestoreState set checks.
    connect(CheckListBox1, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { CheckListBox1MouseUp(CheckListBox1, item); });
    // Seasons and quarters share one handler, which works on the list passed to it as Sender.
    connect(CheckListBox2, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { CheckListBox3MouseUp(CheckListBox2, item); });
    connect(CheckListBox3, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { CheckListBox3MouseUp(CheckListBox3, item); });

    BB_Ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Сохранить"), this);
    BB_Ok->setObjectName(QStringLiteral("BB_Ok"));
    BB_Ok->setDefault(true);
    bbCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отменить"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setAutoDefault(false);
    connect(BB_Ok, &QPushButton::clicked, this, [this] { BB_OkClick(BB_Ok); });
    connect(bbCancel, &QPushButton::clicked, this, [this] { bbCancelClick(bbCancel); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Ok);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(Bevel1);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FormCreate();
}

void TFormDateUni::FormCreate()
{
    Value.clear();
}

void TFormDateUni::FormShow()
{
    // The opening Value is kept before anything changes; RestoreState gives it back.
    OldValue = Value;
    // Every control is reset before parsing, so parts a value lacks keep nothing left by the
    // previous showing.
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        edit->clear();
    PageControl1->setCurrentIndex(0);
    for (QListWidget* list : {CheckListBox1, CheckListBox2, CheckListBox3})
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
    // The codes are reset too, so an empty Value reaches Build with both codes 0.
    m_openedCode1 = 0;
    m_openedCode2 = 0;
    if (!Value.isEmpty())
        ParseValue();
    // The snapshot is taken after parsing, so Cancel returns to the opened value's state rather
    // than to an empty form.
    SaveState();
    Edit1->setFocus();
}

void TFormDateUni::ParseValue()
{
    // The parsed fields map one to one onto the controls, page chooses the tab whose checks apply,
    // and the codes are stored only to be handed back through CurrentFields.
    const bw::unidate::Fields f = bw::unidate::Parse(Value);
    Edit1->setText(f.year1);
    Edit2->setText(f.year2);
    Edit3->setText(f.day1);
    Edit4->setText(f.day2);
    PageControl1->setCurrentIndex(f.page);
    setChecks(CheckListBox1, f.months.data());
    setChecks(CheckListBox2, f.seasons.data());
    setChecks(CheckListBox3, f.quarters.data());
    m_openedCode1 = f.code1;
    m_openedCode2 = f.code2;
}

void TFormDateUni::SaveState()
{
    OldYear1 = Edit1->text();
    OldYear2 = Edit2->text();
    OldDay1 = Edit3->text();
    OldDay2 = Edit4->text();
    OldPage = PageControl1->currentIndex();
    saveChecks(CheckListBox1, OldPage == 0, OldMonths);
    saveChecks(CheckListBox2, OldPage == 1, OldSeasons);
    saveChecks(CheckListBox3, OldPage == 2, OldQuarters);
}

void TFormDateUni::RestoreState()
{
    Edit1->setText(OldYear1);
    Edit2->setText(OldYear2);
    Edit3->setText(OldDay1);
    Edit4->setText(OldDay2);
    PageControl1->setCurrentIndex(OldPage);
    restoreChecks(CheckListBox1, OldMonths);
    restoreChecks(CheckListBox2, OldSeasons);
    restoreChecks(CheckListBox3, OldQuarters);
    // Value goes back last; the check changes above run the itemChanged handlers, and those never
    // touch Value.
    Value = OldValue;
}

bool TFormDateUni::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress
        && (watched == Edit1 || watched == Edit2 || watched == Edit3 || watched == Edit4)) {
        QChar key;
        // All four edits, the hidden day edits included, take only what bw::IsDigitKey accepts; a
        // nulled key is consumed here.
        if (bw::TypedChar(*static_cast<QKeyEvent*>(event), key)) {
            Edit1KeyPress(watched, key);
            if (key.isNull())
                return true;
        }
    }
    return bw::TForm::eventFilter(watched, event);
}

void TFormDateUni::Edit1KeyPress(QObject* Sender, QChar& Key)
{
    if (!bw::IsDigitKey(Key))
        Key = QChar();
}

void TFormDateUni::KeepAtMostTwoChecked(QListWidget* list, QListWidgetItem* item)
{
    // Only a check being set counts; unchecks, the one this method makes included, return here, so
    // its own setCheckState does not recurse.
    if (!item || item->checkState() != Qt::Checked)
        return;
    int checked = 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ++checked;
    // The count includes the check just made, so a third check is taken back at once: with January
    // and March checked, checking May gives 3 and May is unchecked.
    if (checked == 3)
        item->setCheckState(Qt::Unchecked);
}

void TFormDateUni::CheckListBox1MouseUp(QObject* Sender, QListWidgetItem* item)
{
    KeepAtMostTwoChecked(CheckListBox1, item);
}

void TFormDateUni::CheckListBox3MouseUp(QObject* Sender, QListWidgetItem* item)
{
    KeepAtMostTwoChecked(static_cast<QListWidget*>(Sender), item);
}

// Mirrors ParseValue by gathering the controls plus the codes the opened value gave, so Build gets
// back what Parse produced for everything the operator did not change.
bw::unidate::Fields TFormDateUni::CurrentFields() const
{
    bw::unidate::Fields f;
    f.year1 = Edit1->text();
    f.year2 = Edit2->text();
    f.day1 = Edit3->text();
    f.day2 = Edit4->text();
    f.page = PageControl1->currentIndex();
    readChecks(CheckListBox1, f.months);
    readChecks(CheckListBox2, f.seasons);
    readChecks(CheckListBox3, f.quarters);
    f.code1 = m_openedCode1;
    f.code2 = m_openedCode2;
    return f;
}

void TFormDateUni::BB_OkClick(QObject* Sender)
{
    // Value is cleared first, so after a refused value it stays empty while the dialog is open; a
    // close without saving restores OldValue through FormClose.
    Value.clear();
    // A second year without a first moves into the first: Edit1 "" and Edit2 "2021" reach Build as
    // "2021" and "", and the edits keep this move even if Build then refuses.
    if (Edit1->text().isEmpty() && !Edit2->text().isEmpty()) {
        Edit1->setText(Edit2->text());
        Edit2->clear();
    }
    const bw::unidate::BuildResult r = bw::unidate::Build(CurrentFields());
    if (r.message.isEmpty()) {
        Value = r.value;
        setModalResult(bw::mrOk);
        return;
    }
    // notNumber selects the application's exception box; every other refusal gets a warning box.
    if (r.notNumber)
        bw::TApplication::ShowException(r.message);
    else
        bw::MessageBox(r.message, QStringLiteral("Предупреждение"),
                       bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION | bw::MB_OK);
    // Focus goes to the field Build named so the operator can correct it; None leaves the focus
    // where it is.
    switch (r.focus) {
    case bw::unidate::Field::Year1: Edit1->setFocus(); break;
    case bw::unidate::Field::Year2: Edit2->setFocus(); break;
    case bw::unidate::Field::Day1: Edit3->setFocus(); break;
    case bw::unidate::Field::Day2: Edit4->setFocus(); break;
    case bw::unidate::Field::None: break;
    }
}

void TFormDateUni::bbCancelClick(QObject* Sender)
{
    // Only the result is set here; FormClose sees a result other than mrOk and restores the opened
    // state.
    setModalResult(bw::mrCancel);
}

void TFormDateUni::FormClose(bw::CloseAction& action)
{
    // Every way out but a saved value (Cancel, Esc, the title bar) puts back the state
    // after opening and the value the dialog was opened with.
    if (ModalResult() != bw::mrOk)
        RestoreState();
}
