#pragma once

#include <QApplication>

namespace varnel {

class frmLogin;

// Qt's own texts (message box buttons, the file chooser's labels) in Simplified Chinese,
// whatever the desktop's language, as the program's own texts are. False when Qt's translation
// file is not there (beside the program in translations/, or where Qt keeps its own).
bool InstallQtTranslations();

// Creates the login window (its load step fills it from the saved login before it is shown)
// and shows it. Null when the program cannot work here (it has said why).
frmLogin* StartProgram();

// The whole program inside an existing application: start, run until the last window has
// closed, release what is left. Returns the exit status.
int RunProgram(QApplication& app);

} // namespace varnel
