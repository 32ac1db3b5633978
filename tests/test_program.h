#pragma once

// What every test program does first, before its application is made: GoogleTest, the check
// that no test leaves a seam set, a temporary folder of the run's own, and no session bus but a
// private one.
#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "keep_awake_seam.h"
#include "run_folder.h"
#include "seam_check.h"

#include <memory>

namespace varnel::test {

// The run's folder, which lasts as long as it is held; none when it could not be made (said on
// standard error): then nothing can run.
inline std::unique_ptr<QTemporaryDir> StartTestProgram(int& argc, char** argv) {
    // A run in a test never takes a real inhibitor lock of the machine.
    keep_awake_seam::NeverSystemBus();
    ::testing::InitGoogleTest(&argc, argv);
    CheckNoSeamLeftSet();
    std::unique_ptr<QTemporaryDir> runFolder = UseRunFolder();
    // The saved login reaches the desktop's keyring over the session bus: only a private one that
    // the keyring tests made, never the user's own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariableIsSet("VARNEL_TEST_SESSION_BUS")
                                            ? qgetenv("VARNEL_TEST_SESSION_BUS")
                                            : QByteArray("unix:path=/nonexistent/varnel-no-bus"));
    return runFolder;
}

} // namespace varnel::test
