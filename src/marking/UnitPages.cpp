/*
 * Lets the operator edit a page range. FormShow splits Value at its first "-" into the first-page
 * edit (Edit1) and the last-page edit (Edit2). Ok joins them with "-" back into Value and closes
 * with mrOk, while Cancel and Escape close with mrCancel and leave Value alone. Key presses in
 * both edits pass through eventFilter, which hands each typed character to that edit's KeyPress
 * handler. A handler that nulls the character swallows the key. The window title names the title
 * record or the article, going by the tree form's current page.
 */
#include "marking/UnitPages.h"

#include "marking/core/DialogValues.h"
#include "platform/Modal.h"
#include "shell/UnitTree.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

TFormPages* FormPages = nullptr;

TFormPages::TFormPages(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormPages"));
    setWindowTitle(QStringLiteral("Статья : Страницы"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto makeEdit = [this](const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        // Each page edit takes at most 20 characters. Its width fits ten zeros plus 16 pixels.
        edit->setMaxLength(20);
        QFont f = edit->font();
        f.setBold(true);
        edit->setFont(f);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
        // Key presses reach TFormPages::eventFilter before the edit handles them.
        edit->installEventFilter(this);
        return edit;
    };
    Edit1 = makeEdit(QStringLiteral("Edit1"));
    Edit1->setToolTip(QStringLiteral("Первая страница"));
    Label1 = new QLabel(QStringLiteral(" _ "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit2 = makeEdit(QStringLiteral("Edit2"));
    Edit2->setToolTip(QStringLiteral("Последняя страница"));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    bbOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Сохранить"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отменить"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setAutoDefault(false);
    connect(bbOk, &QPushButton::clicked, this, [this] { bbOkClick(bbOk); });
    connect(bbCancel, &QPushButton::clicked, this, [this] { bbCancelClick(bbCancel); });

    auto* pages = new QHBoxLayout;
    pages->addStretch();
    pages->addWidget(Edit1);
    pages->addWidget(Label1);
    pages->addWidget(Edit2);
    pages->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pages);
    layout->addWidget(Bevel1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 14, 16, 10);

    FormCreate();
}

void TFormPages::FormCreate()
{
    Value.clear();
}

void TFormPages::FormShow()
{
    // Page index 0 (or -1 when none is current) counts as the title record. Without a tree form,
    // the title says "Статья".
    const bool titlePage = FormTree && FormTree->PageControl1->currentIndex() < 1;
    setWindowTitle(titlePage ? QStringLiteral("Титул : Страницы") : QStringLiteral("Статья : Страницы"));
    if (Value.isEmpty()) {
        Edit1->clear();
        Edit2->clear();
        Edit1->setFocus();
        return;
    }
    // For example, "125-131" puts "125" in Edit1 and "131" in Edit2, and focus then goes to the
    // last-page edit.
    const bw::SplitPair range = bw::SplitAtFirst(Value, QLatin1Char('-'));
    Edit1->setText(range.first);
    Edit2->setText(range.second);
    Edit2->setFocus();
}

bool TFormPages::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Edit2)) {
        QChar key;
        // Only key presses that TypedChar turns into a character reach the handlers. Any other key
        // goes straight to the base filter.
        if (bw::TypedChar(*static_cast<QKeyEvent*>(event), key)) {
            if (watched == Edit1)
                Edit1KeyPress(watched, key);
            else
                Edit2KeyPress(watched, key);
            // Returning true eats the event, so the edit never receives a character the handler
            // nulled. A character left unchanged falls through to the base filter and then to the
            // edit.
            if (key.isNull())
                return true;
        }
    }
    return bw::TForm::eventFilter(watched, event);
}

void TFormPages::Edit1KeyPress(QObject* Sender, QChar& Key)
{
    // A character that IsDigitOrLatin rejects is set to null, and eventFilter then drops the key.
    if (!bw::IsDigitOrLatin(Key))
        Key = QChar();
}

void TFormPages::Edit2KeyPress(QObject* Sender, QChar& Key)
{
    if (!bw::IsDigitOrLatin(Key))
        Key = QChar();
}

void TFormPages::bbOkClick(QObject* Sender)
{
    // The two edits are joined with "-" exactly as typed.
    Value = bw::JoinPair(Edit1->text(), Edit2->text(), QLatin1Char('-'));
    setModalResult(bw::mrOk);
}

void TFormPages::bbCancelClick(QObject* Sender)
{
    setModalResult(bw::mrCancel);
}
