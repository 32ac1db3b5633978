#pragma once

// What each platform's protection (protect_sodium.cpp, protect_windows.cpp) says of itself.
#include <QString>

namespace varnel {

// The key's folder as the system has it; empty where no key is kept.
QString SystemProtectionKeyFolder();

} // namespace varnel
