// Test programs share this main: headless Qt and GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The saved login reaches the desktop's keyring over the session bus: only a private one that
    // the keyring tests made, never the user's own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariableIsSet("VARNEL_TEST_SESSION_BUS")
                                            ? qgetenv("VARNEL_TEST_SESSION_BUS")
                                            : QByteArray("unix:path=/nonexistent/varnel-no-bus"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Tests close windows freely; the application must not quit under them.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
