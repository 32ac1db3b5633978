#pragma once

// Test seam: a system without code page 936 (as a Qt built without ICU is).
#include "ansi_codepage.h"

namespace varnel {

namespace ansi_codepage_seam {
void SimulateMissing(bool missing);
} // namespace ansi_codepage_seam

} // namespace varnel
