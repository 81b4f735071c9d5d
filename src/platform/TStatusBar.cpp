/*
 * Builds a row of sunken label panels, one per given width: a non-negative width fixes a panel's
 * size, a negative one lets it stretch into the remaining room. Every index goes through at(), so
 * an out-of-range index throws.
 */
#include "platform/TStatusBar.h"

#include <QHBoxLayout>

namespace bw {

TStatusBar::TStatusBar(const std::vector<int>& widths, QWidget* parent)
    : QWidget(parent), m_widths(widths)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int w : widths) {
        auto* panel = new QLabel(this);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(3, 0, 3, 0);
        if (w >= 0)
            panel->setFixedWidth(w);
        layout->addWidget(panel, w >= 0 ? 0 : 1);
        m_panels.push_back(panel);
    }
    // With the last panel fixed, or no panels, a trailing stretch takes the leftover room, so
    // widths {100, 80} keep both panels at their sizes.
    if (widths.empty() || widths.back() >= 0)
        layout->addStretch(1);
    setFixedHeight(fontMetrics().height() + 8);
}

int TStatusBar::PanelWidth(int index) const
{
    return m_widths.at(index);
}

void TStatusBar::SetPanelWidth(int index, int width)
{
    // Kept in step with the label, so PanelWidth reports the width last set.
    m_widths.at(index) = width;
    m_panels.at(index)->setFixedWidth(width);
}

void TStatusBar::HostInPanel(int index, QWidget* control, int left, int top, int width, int height)
{
    // Reparenting makes left and top relative to the panel's own corner.
    control->setParent(Panel(index));
    control->setGeometry(left, top, width, height);
    control->show();
}

}  // namespace bw
