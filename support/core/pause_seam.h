#pragma once

// Test seams of the pause.
#include "module1.h"

#include <functional>

namespace varnel {

// Test seam: called at the start of every pause with its length, from inside the pause, so a
// test can act as a user would while the run waits (or post events the pause then dispatches).
namespace pause_seam {
void SetObserver(std::function<void(int milliseconds)> observer);
} // namespace pause_seam

} // namespace varnel
