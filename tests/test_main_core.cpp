// Core test programs share this main: an application without a display, and GoogleTest.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "keep_awake_seam.h"
#include "run_folder.h"
#include "seam_check.h"

int main(int argc, char** argv) {
    // A run in a test never takes a real inhibitor lock of the machine.
    varnel::keep_awake_seam::NeverSystemBus();
    ::testing::InitGoogleTest(&argc, argv);
    varnel::test::CheckNoSeamLeftSet();
    const auto runFolder = varnel::test::UseRunFolder();
    if (!runFolder)
        return 1; // no temporary folder of its own: nothing can run
    // The saved login reaches the desktop's keyring over the session bus: only a private one that
    // the keyring tests made, never the user's own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariableIsSet("VARNEL_TEST_SESSION_BUS")
                                            ? qgetenv("VARNEL_TEST_SESSION_BUS")
                                            : QByteArray("unix:path=/nonexistent/varnel-no-bus"));
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
