#pragma once

// Test seam: the saved login in test folders.
#include "saved_login.h"

namespace varnel {

// Test-only: put the two folders elsewhere; empty texts restore the real ones.
namespace saved_login_seam {
void OverrideFolders(const QString& besideExecutable, const QString& userData);
// As a build with VARNEL_PACKAGED ON (true) or OFF (false) would; none: as this one was built.
void SetPackaged(std::optional<bool> packaged);
} // namespace saved_login_seam

} // namespace varnel
