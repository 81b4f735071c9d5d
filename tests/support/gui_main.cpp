// Entry of the widget and browser test binaries: one application object per process,
// the program's own, so an exception escaping a handler is shown as in the program.
#include "platform/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    bw::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
