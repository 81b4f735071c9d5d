// The application object: a QApplication that shows an exception escaping a handler
// in a message box (through the modal seam) and lets the program go on.
#pragma once

#include <QApplication>

namespace bw {

class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an exception the way the message loop shows one.
    static void ShowException(const QString& what);

    QString HelpFile;
};

}  // namespace bw
