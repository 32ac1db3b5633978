#pragma once

// Test seam of the pause timer.
#include "clswaitabletimer.h"

namespace varnel {

// Test seam: the next Wait fails inside its steps with this error, as a broken timer would.
namespace wait_seam {
void FailNextWait(const VarnelError& error);
// Forgets a failure that no Wait has taken yet.
void Reset();
// True while the object holds a timer (during Wait, or after a Wait that failed).
bool HoldsTimer(const clswaitabletimer& timer);
} // namespace wait_seam

} // namespace varnel
