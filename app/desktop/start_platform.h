#pragma once

// The program's start where Qt cannot help yet: one file per platform.
#include <QString>

namespace varnel::start_platform {

// Tells the user, without Qt's windows, why the program cannot start.
void TellCannotStart(const QString& message);

// Tells one line of information to the terminal the program was started from.
void TellInformation(const QString& line);

} // namespace varnel::start_platform
