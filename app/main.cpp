/*
 * Shows the login window and returns the event loop's exit status.
 */
#include "frmlogin.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Varnel"));
    auto* login = new varnel::frmLogin();
    login->show();
    return app.exec();
}
