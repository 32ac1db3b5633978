#pragma once

#include <functional>

namespace varnel {

// Pauses the batch run for the given milliseconds while the windows keep working.
// Passes any error of the wait on unchanged (VarnelError).
void DelayMs(int milliseconds);

// Test seam: called at the start of every pause with its length, from inside the pause, so a
// test can act as a user would while the run waits (or post events the pause then dispatches).
namespace pause_seam {
void SetObserver(std::function<void(int milliseconds)> observer);
} // namespace pause_seam

} // namespace varnel
