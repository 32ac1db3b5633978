#pragma once

#include <QString>

namespace varnel {

// The user's own folder for the program's files (the saved login when the program's folder
// cannot be written, the run records): ~/.local/share/Varnel on Linux, %APPDATA%\Varnel on
// Windows. Empty when the system names none. Not created here.
QString UserDataFolder();

} // namespace varnel
