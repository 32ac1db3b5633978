#pragma once

// Test seam of TaskbarProgress.
#include "taskbar.h"

#include <QString>

#include <functional>

namespace varnel {

namespace taskbar_seam {
// Told every call a TaskbarProgress makes ("progress 3/10", "paused", "normal", "error",
// "none", "alert") and whether the system took it (always where the system shows no progress
// on a taskbar button; never where it does but gave the program no button).
void SetRecorder(std::function<void(const QString& call, bool succeeded)> recorder);
} // namespace taskbar_seam

} // namespace varnel
