#pragma once

// Test seam of a run's retry waits.
#include "long_run.h"

namespace varnel {

namespace retry_seam {
// How long one second of a retry wait lasts, in milliseconds (tests: a few).
void SetSecondMs(int milliseconds);
int SecondMs();
} // namespace retry_seam

} // namespace varnel
