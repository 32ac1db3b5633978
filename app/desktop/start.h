#pragma once

#include <QApplication>

#include <memory>
#include <optional>

namespace varnel {

class frmLogin;

// Qt's own texts (message box buttons, the file chooser's labels) in Simplified Chinese,
// whatever the desktop's language, as the program's own texts are. False when Qt's translation
// file is not there (beside the program in translations/, or where Qt keeps its own).
bool InstallQtTranslations();

// "varnel --help" or "varnel --version" (also -h, /?): the line that names the program and its
// version and says it has no options, told to the terminal it was started from; the exit
// status then. Nothing for any other command line: the window program starts as always.
std::optional<int> AnswerInformationRequest(int argc, char** argv);
QString InformationLine();

// The application of the window program. Where no window can be shown (no display, no usable
// platform plugin) it says so in Chinese (on Linux on standard error, on Windows in a message
// box of the system's) and ends the process with status 1 instead of Qt's abort.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv);

// What it says then (one text per platform: on Windows the window system is always there, and
// only a platform plugin missing from the program's folder stops it).
QString NoDisplayMessage();

// Creates the login window (its load step fills it from the saved login before it is shown)
// and shows it. Null when the program cannot work here (it has said why).
frmLogin* StartProgram();

// The whole program inside an existing application: start, run until the last window has
// closed, release what is left. Returns the exit status.
int RunProgram(QApplication& app);

} // namespace varnel
