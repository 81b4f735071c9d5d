// Brindlewick: the program's entry.
#include "platform/Application.h"
#include "converter/core/RunFolders.h"
#include "shell/AppForms.h"
#include "shell/UnitMain.h"

#include <QDir>

#include <exception>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // the engine's sandbox refuses root
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    bw::TApplication app(argc, argv);
    app.HelpFile.clear();
    // Converted copies of documents that runs ended by a kill or a crash left behind; from
    // here on a logout's SIGTERM (or SIGHUP, SIGINT) removes this run's own before it ends.
    bw::io::RemoveDeadRunFolders(QDir::tempPath());
    bw::io::InstallRunFolderSignalHandlers();
    try {
        bw::CreateForms();
        FormMain->show();
        app.exec();
    } catch (const std::exception& e) {
        bw::TApplication::ShowException(QString::fromLocal8Bit(e.what()));
    }
    bw::DestroyForms();
    return 0;
}
