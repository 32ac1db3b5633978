// Test programs share this main: headless Qt and GoogleTest.
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "test_program.h"

#include <memory>

namespace {
// The offscreen platform's own screen is 800 x 600, where the main window would scroll. The
// windows are tried on one of 1920 x 1080 device pixels (or VARNEL_TEST_SCREEN's "WxH"), with
// frames of two pixels; QT_SCALE_FACTOR scales it as a desktop's setting would.
std::unique_ptr<QFile> ConfigureOffscreenScreen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return nullptr;
    QSize size(1920, 1080);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$"))
            .match(QString::fromLatin1(qgetenv("VARNEL_TEST_SCREEN")));
    if (match.hasMatch())
        size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    // In the working folder, by a name without a folder: the platform's options are parted by
    // ":", so a Windows path ("C:\\...") cannot be given there.
    auto config = std::make_unique<QFile>(
        QStringLiteral("varnel-offscreen-%1.json").arg(QCoreApplication::applicationPid()));
    if (!config->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    config->write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "test",
        "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,
        "dpr": 1}]})")
                      .arg(size.width())
                      .arg(size.height())
                      .toUtf8());
    config->close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config->fileName().toLocal8Bit());
    return config;
}
} // namespace

int main(int argc, char** argv) {
    const auto runFolder = varnel::test::StartTestProgram(argc, argv);
    if (!runFolder)
        return 1;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const std::unique_ptr<QFile> screenConfig = ConfigureOffscreenScreen();
    QApplication app(argc, argv);
    // Read while the application was made; not needed any more. The programs the tests start
    // (this one again as another user, among them) get the platform as it was given.
    if (screenConfig) {
        screenConfig->remove();
        if (platform.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", platform);
    }
    // Tests close windows freely; the application must not quit under them.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
