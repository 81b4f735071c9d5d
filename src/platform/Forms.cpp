#include "platform/Forms.h"

#include "platform/Modal.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>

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
    if (m_closing) {
        event->accept();
        return;
    }
    if (m_inModalRun) {
        // The title bar of a modal form: the run ends with Cancel, through done().
        event->ignore();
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

void TForm::reject()
{
    if (m_inModalRun)
        EscapePressed();
}

void TForm::done(int result)
{
    // A modal result ends the run through the same closing logic as the title bar.
    CloseAction action = CloseAction::Hide;
    FormClose(action);
    if (action == CloseAction::None) {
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
