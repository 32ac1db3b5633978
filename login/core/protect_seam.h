#pragma once

// Test seam: the protection key in a test folder.
#include "protect.h"

namespace varnel {

// Test-only: keep the key in another folder; an empty text restores the user's own.
namespace protect_seam {
void OverrideKeyFolder(const QString& folder);
}

} // namespace varnel
