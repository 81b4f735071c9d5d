#include "platform/Application.h"

#include "platform/Modal.h"

#include <exception>

namespace bw {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

void TApplication::ShowException(const QString& what)
{
    MessageBox(what, QStringLiteral("Ошибка"), MB_TASKMODAL | MB_ICONSTOP);
}

}  // namespace bw
