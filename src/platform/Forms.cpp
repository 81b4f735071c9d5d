/*
 * Backs the form habits declared in Forms.h with Qt widgets. Tags and captions are read from any
 * QObject. FitIntoArea keeps a top-level window, frame included, inside a screen area. TForm sends
 * the title bar, Esc and a modal result through done(), so FormClose decides once whether the form
 * closes. ShowModal sets m_inModalRun, which closeEvent and reject rely on.
 */
#include "platform/Forms.h"

#include "platform/Modal.h"
#include "platform/System.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QShowEvent>

#include <algorithm>

namespace bw {

int Tag(const QObject* component)
{
    return component ? component->property("Tag").toInt() : 0;
}

void SetTag(QObject* component, int tag)
{
    component->setProperty("Tag", tag);
}

QString Caption(const QObject* component)
{
    // QAction is not a widget, and buttons and labels are widgets, so all three are checked before
    // the window-title fallback.
    if (const auto* a = qobject_cast<const QAction*>(component))
        return a->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(component))
        return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(component))
        return l->text();
    if (const auto* w = qobject_cast<const QWidget*>(component))
        return w->windowTitle();
    return QString();
}

void FitIntoArea(QWidget* window, const QRect& area)
{
    if (!window->isWindow() || area.isEmpty())
        return;
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();  // the window itself until it is framed
    // The frame is the difference between the outer and inner rectangles; it is zero on every side
    // until the window system frames the window.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    // The minimum size wins over the area, so the window can still stay larger than the area.
    const QSize size = inner.size().boundedTo(area.size().shrunkBy(frame)).expandedTo(window->minimumSize());
    if (size != inner.size())
        window->resize(size);
    const QSize framed = size.grownBy(frame);
    // The upper bound is raised to at least the area's edge because std::clamp needs lo <= hi. For
    // an area from 0 to 1023, a framed width of 1100 gives x = 0, and a width of 800 with left at
    // 500 gives x = 224.
    const QPoint at(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - framed.width())),
                    std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - framed.height())));
    if (at != outer.topLeft())
        window->move(at);
}

TForm::TForm(QWidget* owner)
    : QDialog(owner)
{
}

void TForm::setModalResult(int result)
{
    m_modalResult = result;
    if (result != mrNone)
        done(result);
}

int TForm::ShowModal()
{
    m_modalResult = mrNone;
    m_inModalRun = true;
    FormShow();
    bw::ShowModal(this);
    m_inModalRun = false;
    return m_modalResult;
}

void TForm::closeEvent(QCloseEvent* event)
{
    // Set while QDialog::done runs: FormClose has already agreed, so it must not run again.
    if (m_closing) {
        event->accept();
        return;
    }
    if (m_inModalRun) {
        // The title bar of a modal form: the run ends with Cancel, through done().
        event->ignore();
        // Routed through done() so FormClose can still keep the form open.
        setModalResult(mrCancel);
        return;
    }
    CloseAction action = CloseAction::Hide;
    FormClose(action);
    if (action == CloseAction::None)
        event->ignore();
    else
        event->accept();
}

void TForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore by the window system, keep the place the user gave the
    // window.
    if (event->spontaneous() || !isWindow())
        return;
    // The layout gives the form its minimum size before it is fitted.
    if (layout())
        layout()->activate();
    FitIntoArea(this, sys::AvailableArea(screen()));
    m_fitOnceFramed = true;
}

bool TForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_fitOnceFramed) {
        m_fitOnceFramed = false;
        // A maximized, minimized or full-screen window keeps the geometry its state gives it.
        if (windowState() == Qt::WindowNoState)
            FitIntoArea(this, sys::AvailableArea(screen()));
    }
    return QDialog::event(event);
}

void TForm::reject()
{
    // Outside a modal run, Esc does nothing, so QDialog never hides the form on its own.
    if (m_inModalRun)
        EscapePressed();
}

void TForm::done(int result)
{
    // A modal result ends the run through the same closing logic as the title bar.
    CloseAction action = CloseAction::Hide;
    FormClose(action);
    if (action == CloseAction::None) {
        // A veto clears the result, so a later ShowModal return cannot report a result the form
        // refused.
        m_modalResult = mrNone;
        return;
    }
    m_modalResult = result;
    m_closing = true;
    QDialog::done(result);
    m_closing = false;
}

TSpeedButton::TSpeedButton(QWidget* parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

}  // namespace bw
