#pragma once

#include <chrono>

namespace varnel {

// Pauses the batch run for the given milliseconds while the windows keep working.
// Passes any error of the wait on unchanged (VarnelError).
void DelayMs(int milliseconds);
// The same pause, counted from an earlier moment: it ends `milliseconds` after `from` (at once
// when that has passed, still dispatching what is pending).
void DelayMsFrom(std::chrono::steady_clock::time_point from, int milliseconds);

} // namespace varnel
