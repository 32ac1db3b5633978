#pragma once

// Test seam of the pause timer.
#include "clswaitabletimer.h"

namespace varnel {

// Test seam: the next Wait fails inside its steps with this error, as a broken timer would.
namespace wait_seam {
void FailNextWait(const VarnelError& error);
// How many pause timers are held now (one during a Wait; none once every Wait has returned).
int TimersHeld();
} // namespace wait_seam

} // namespace varnel
