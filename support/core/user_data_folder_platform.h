#pragma once

// The system's own answer to UserDataFolder(), one file per platform.
#include <QString>

namespace varnel {

QString SystemUserDataFolder();

} // namespace varnel
