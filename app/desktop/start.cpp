#include "start.h"

#include "frmlogin.h"
#include "message_box.h"
#include "text_files.h"

#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace varnel {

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
