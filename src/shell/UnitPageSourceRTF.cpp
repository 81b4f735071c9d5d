/*
 * Shows a document in a rich edit under a strip with one button. The button selects the fragment
 * recorded in LastSelStart and LastSelLength again and gives the edit the focus. On the first
 * show, the edit's inactive highlight takes the active colours.
 */
#include "shell/UnitPageSourceRTF.h"

#include "platform/Icons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TPageSourceRTF::TPageSourceRTF(QWidget* owner)
    : QWidget(owner)
{
    bw::SetTag(this, 1);
    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setFrameShadow(QFrame::Raised);
    Panel->setFixedHeight(34);
    tbLastSelect = new bw::TSpeedButton(Panel);
    tbLastSelect->setObjectName(QStringLiteral("tbLastSelect"));
    tbLastSelect->setIcon(bw::GlyphIcon(QStringLiteral("↵"), QColor(0x00, 0x69, 0x7C)));
    tbLastSelect->setToolTip(QStringLiteral("Поиск последнего обработанного фрагмент"));
    tbLastSelect->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbLastSelect->setGeometry(4, 3, 23, 22);
    auto* strip = new QHBoxLayout(Panel);
    strip->setContentsMargins(4, 3, 4, 3);
    strip->addWidget(tbLastSelect);
    strip->addStretch(1);
    RichEdit = new bw::TRichEdit(this);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    // 1048576 is 2^20 characters.
    RichEdit->SetMaxLength(1048576);
    RichEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(Panel);
    layout->addWidget(RichEdit, 1);
    connect(tbLastSelect, &QToolButton::clicked, this, &TPageSourceRTF::tbLastSelectClick);
}

void TPageSourceRTF::showEvent(QShowEvent* event)
{
    // The palette is changed once; FirstShow keeps later shows from copying it again.
    if (FirstShow) {
        // The taken fragment stays visible while the operator works in the marking panel.
        QPalette p = RichEdit->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        RichEdit->setPalette(p);
        FirstShow = 0;
    }
    QWidget::showEvent(event);
}

void TPageSourceRTF::tbLastSelectClick()
{
    // Returns only when both values are below 1: start 0 with length 5 still goes on, and start 0
    // with length 0 stops here.
    if (LastSelStart < 1 && LastSelLength < 1)
        return;
    // With start 10 and length 5, the text must be at least 14 characters long; a shorter text
    // leaves the selection as it is.
    if (RichEdit->TextLength() < LastSelStart + LastSelLength - 1)
        return;
    RichEdit->SetSelection(LastSelStart, LastSelLength);
    RichEdit->setFocus();
}
