#include "start.h"

#include "frmlogin.h"
#include "message_box.h"
#include "program_icon.h"
#include "start_platform.h"
#include "text_files.h"

#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <cstdlib>
#include <utility>
#include <vector>

namespace varnel {

namespace {
// Qt's messages while the application is made: held back, since without a display they are the
// platform plugin's English complaints before its abort.
struct HeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage>& HeldMessages() {
    static std::vector<HeldMessage> held;
    return held;
}

void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        // The only fatal message while the application is made is the platform plugin's.
        start_platform::TellCannotStart(NoDisplayMessage());
        std::_Exit(1);
    }
    HeldMessages().push_back(HeldMessage{type, text});
}
} // namespace

QString InformationLine() {
    return QStringLiteral("Varnel " VARNEL_VERSION
                          "：银行卡、手机号、身份证行政区划和 IPv4 归属地批量查询的窗口程序。"
                          "本程序没有命令行选项，直接运行 varnel 即打开登录窗口；"
                          "在终端中批量查询请用 varnel-batch（varnel-batch --help）。");
}

std::optional<int> AnswerInformationRequest(int argc, char** argv) {
    if (argc != 2)
        return std::nullopt;
    const QByteArray option(argv[1]);
    if (option != "--help" && option != "-h" && option != "--version" && option != "/?")
        return std::nullopt;
    start_platform::TellInformation(InformationLine());
    return 0;
}

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    // A display was found: what Qt said meanwhile goes out as it would have.
    for (const HeldMessage& message : std::exchange(HeldMessages(), {}))
        qt_message_output(message.type, QMessageLogContext(), message.text);
    return app;
}

bool InstallQtTranslations() {
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto* translator = new QTranslator(qApp);
    // The Windows zip carries the file beside the program; Linux has it where Qt's own are.
    const QStringList folders{
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return true;
        }
    }
    delete translator;
    return false;
}

frmLogin* StartProgram() {
    // The program's name for the desktop. Not the display name: Qt would append that to
    // every window caption ("Varnel - 登录 — Varnel").
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setDesktopFileName(QStringLiteral("varnel"));
    // Every window without one of its own (message boxes, the file chooser) shows it too.
    QApplication::setWindowIcon(ProgramIcon());
    // Without the file the standard buttons stay English; the program works all the same.
    InstallQtTranslations();
    // Every text file is code page 936: without it nothing could be read or kept.
    if (!AnsiCodePageUsable()) {
        ShowMessage(AnsiCodePageMissingMessage());
        return nullptr;
    }
    auto* login = new frmLogin();
    login->show();
    login->activateWindow();
    return login;
}

int RunProgram(QApplication& app) {
    if (!StartProgram())
        return 1;
    const int status = app.exec();
    // The main window is never deleted on close (a batch may still be on its stack), so the
    // windows left over are released here, before the application goes.
    QList<QPointer<QWidget>> leftOver;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->parentWidget() == nullptr)
            leftOver << window;
    }
    for (const QPointer<QWidget>& window : leftOver)
        delete window.data();
    return status;
}

} // namespace varnel
