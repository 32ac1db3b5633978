#pragma once

// Test seam of the browser helper.
#include "browser.h"

namespace varnel {

// Test seam: while installed, addresses are recorded instead of opened.
namespace browser_seam {
void Install();
void Uninstall();
const QStringList& Opened();
} // namespace browser_seam

} // namespace varnel
