// A status bar of fixed-width panels, each with a text; a panel can host a control.
#pragma once

#include <QLabel>
#include <QWidget>
#include <vector>

class QHBoxLayout;

namespace bw {

class TStatusBar : public QWidget
{
    Q_OBJECT
public:
    // widths: one per panel; -1 lets the panel take the remaining room.
    TStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    QLabel* Panel(int index) const { return m_panels.at(index); }
    QString PanelText(int index) const { return Panel(index)->text(); }
    void SetPanelText(int index, const QString& text) { Panel(index)->setText(text); }
    int PanelWidth(int index) const;
    void SetPanelWidth(int index, int width);
    // Places a control inside a panel at (left, top) with the given size.
    void HostInPanel(int index, QWidget* control, int left, int top, int width, int height);

private:
    std::vector<QLabel*> m_panels;
    std::vector<int> m_widths;
};

}  // namespace bw
