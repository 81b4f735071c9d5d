/*
 * Sets up the program object. It names the application, fixes the default locale as Russian and
 * installs Qt's Russian catalogues from Qt's translations folder, recording which ones loaded.
 * notify wraps each event dispatch, so an exception thrown from a handler is shown in a task-modal
 * message box instead of ending the program.
 */
#include "platform/Application.h"

#include "platform/Modal.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

namespace bw {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Brindlewick"));
    loadTranslations();
}

void TApplication::loadTranslations()
{
    // The interface is Russian whatever the user's locale says.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase_ru", "qtwebengine_ru"}) {
        auto* translator = new QTranslator(this);
        // A catalogue that fails to load or install is deleted and left out of m_translations; an
        // installed translator stays owned by the application.
        if (translator->load(QLatin1String(catalogue), folder) && installTranslator(translator))
            m_translations << QLatin1String(catalogue);
        else
            delete translator;
    }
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
    // After an exception is shown, the event is reported as not handled.
    return false;
}

void TApplication::ShowException(const QString& what)
{
    MessageBox(what, QStringLiteral("Ошибка"), MB_TASKMODAL | MB_ICONSTOP);
}

}  // namespace bw
