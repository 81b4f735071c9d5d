/*
 * Builds the always-on-top confirmation dialog of an XML run: a two-column list of captions and
 * values, a maroon warning label, and buttons that set the modal result to OK or Cancel. AddRow
 * appends rows and colours each cell as it goes in. FormShow then fills or clears the warning from
 * IssuePages and LastArticlePages, centres the dialog on its owner and focuses the save button.
 */
#include "export/UnitControl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

// The global instance; it stays null until the form is created.
TFormControl* FormControl = nullptr;

TFormControl::TFormControl(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormControl"));
    setWindowTitle(QStringLiteral("Контроль параметров"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    QFont formFont = font();
    formFont.setFamily(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(10);
    setFont(formFont);

    lvControl = new QTreeWidget(this);
    lvControl->setObjectName(QStringLiteral("lvControl"));
    lvControl->setColumnCount(2);
    lvControl->setHeaderHidden(true);
    lvControl->setRootIsDecorated(false);
    lvControl->setItemsExpandable(false);
    lvControl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvControl->setSelectionMode(QAbstractItemView::SingleSelection);
    lvControl->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Captions get a fixed 81-pixel column, and the stretched header gives the value column the
    // rest of the width.
    lvControl->setColumnWidth(0, 81);
    lvControl->header()->setStretchLastSection(true);
    lvControl->setFixedHeight(85);
    QFont listFont(QStringLiteral("Verdana"));
    listFont.setPixelSize(11);
    listFont.setBold(true);
    lvControl->setFont(listFont);
    QPalette palette = lvControl->palette();
    // The selection stays visible while the list has no focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    lvControl->setPalette(palette);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    QFont labelFont = Label1->font();
    labelFont.setPixelSize(11);
    Label1->setFont(labelFont);
    QPalette labelPalette = Label1->palette();
    // The warning uses the same maroon as the value column.
    labelPalette.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    Label1->setPalette(labelPalette);

    bbOk = new QPushButton(QStringLiteral("Сохранить XML"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbOk->setFixedSize(103, 27);
    bbCancel = new QPushButton(QStringLiteral("Отменить"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setFixedSize(78, 27);
    connect(bbOk, &QPushButton::clicked, this, &TFormControl::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TFormControl::bbCancelClick);

    // The stretch under the label pushes the buttons to the bottom, and the stretches on both
    // sides of the buttons centre them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 5);
    layout->setSpacing(2);
    layout->addWidget(lvControl);
    layout->addWidget(Label1);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    resize(490, 137);
}

void TFormControl::AddRow(const QString& caption, const QString& value)
{
    // Giving lvControl as the parent appends the item as the last top-level row: caption in column
    // 0, value in column 1.
    auto* item = new QTreeWidgetItem(lvControl, {caption, value});
    for (int column = 0; column < 2; ++column)
        lvControlAdvancedCustomDrawSubItem(item, column);
}

void TFormControl::FormShow()
{
    // The warning appears only when both labels are set; otherwise the label is cleared so an
    // earlier run's warning does not remain. With "1-120" and "101-118" the text reads "…(1-120) и
    // последней статьи (101-118)".
    if (!IssuePages.isEmpty() && !LastArticlePages.isEmpty())
        Label1->setText(QStringLiteral("Внимание! Несоответствие страниц издания (") + IssuePages
                        + QStringLiteral(") и последней статьи (") + LastArticlePages + QStringLiteral(")"));
    else
        Label1->clear();
    // For an owner centred at (600,400), the 490x137 dialog has rect().center() (244,68), so it
    // moves to (356,332).
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    bbOk->setFocus();
}

void TFormControl::lvControlAdvancedCustomDrawSubItem(QTreeWidgetItem* item, int column)
{
    // The program's colours are Windows BGR: 0xC0C0C0 silver, 0x000080 maroon.
    item->setForeground(column, column == 0 ? QColor(0xC0, 0xC0, 0xC0) : QColor(0x80, 0x00, 0x00));
}

// Connected to bbOk's clicked signal in the constructor; it only sets the modal result.
void TFormControl::bbOkClick()
{
    setModalResult(bw::mrOk);
}

void TFormControl::bbCancelClick()
{
    setModalResult(bw::mrCancel);
}
