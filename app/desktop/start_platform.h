#pragma once

// The program's start where Qt cannot help yet: one file per platform.
#include <QString>

namespace varnel::start_platform {

// Tells the user, without Qt's windows, why the program cannot start.
void TellCannotStart(const QString& message);

} // namespace varnel::start_platform
