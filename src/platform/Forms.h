// The form and component habits the program is written in, on top of Qt widgets:
// forms with a modal result and one closing path, speed buttons that never take the
// focus, tags and captions read from any component.
#pragma once

#include "platform/Modal.h"

#include <QDialog>
#include <QToolButton>
#include <QVariant>

namespace bw {

// Tag of a component (a dynamic property; 0 when none was set).
int Tag(const QObject* component);
void SetTag(QObject* component, int tag);
// Caption of a component: a button's or action's text, a widget's window title.
QString Caption(const QObject* component);

// Close actions of a form's closing handler.
enum class CloseAction { None, Hide, Free, Minimize };

// Fits a window into an area (a screen's available area): no larger than the area, frame
// and all, but never below its minimum size, and moved wholly inside it; a window larger than
// the area even so keeps its top left corner in it. Anything but a top-level window is left
// alone.
void FitIntoArea(QWidget* window, const QRect& area);

// A window of the program. Modal forms set ModalResult (through setModalResult) to end
// their modal run; every way of closing (a result, Esc, the title bar) runs FormClose once.
class TForm : public QDialog
{
    Q_OBJECT
public:
    explicit TForm(QWidget* owner = nullptr);

    int ModalResult() const { return m_modalResult; }
    // Ends a modal run with this result (mrOk, mrCancel...); mrNone keeps the form open.
    void setModalResult(int result);
    // Shows the form modally through the modal seam and returns its result. The form's
    // FormShow runs first, in the program and under a test's script alike.
    int ShowModal();
    // What the form does each time it is shown modally.
    virtual void FormShow() {}

protected:
    // Closing logic of the form; the action may be changed to None to keep it open.
    virtual void FormClose(CloseAction& action) { (void)action; }
    // Esc on a modal form: what the program says Esc does. By default, Cancel.
    virtual void EscapePressed() { setModalResult(2); }

    void closeEvent(QCloseEvent* event) override;
    // A form is fitted into its screen's available area each time it is shown, and once
    // more when the window system has framed it: a form laid out for a large screen keeps
    // its buttons on a small one.
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    int m_modalResult = 0;
    bool m_closing = false;
    bool m_inModalRun = false;
    bool m_fitOnceFramed = false;
};

// A flat tool button that never takes the keyboard focus, so a source keeps its selection.
class TSpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    // The vertical position the program gave the button on its panel.
    int Top() const { return m_top; }
    void setTop(int top) { m_top = top; }

private:
    int m_top = 0;
};

}  // namespace bw
