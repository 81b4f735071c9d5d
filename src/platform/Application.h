// The application object: a QApplication that shows an exception escaping a handler
// in a message box (through the modal seam) and lets the program go on.
#pragma once

#include <QApplication>

class QTranslator;

namespace bw {

class TApplication : public QApplication
{
public:
    // Names the program and loads Qt's Russian texts, so the standard dialogs (files,
    // folders, the buttons of message boxes) speak the program's language. No display name
    // is set: the window system shows each window's own caption and nothing after it.
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an exception the way the message loop shows one.
    static void ShowException(const QString& what);

    // The Qt catalogues that were found and installed ("qtbase_ru", ...).
    const QStringList& Translations() const { return m_translations; }

    QString HelpFile;

private:
    void loadTranslations();
    QStringList m_translations;
};

}  // namespace bw
