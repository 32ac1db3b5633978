#pragma once

// Test seam: the saved login in test folders.
#include "saved_login.h"

namespace varnel {

// Test-only: the program's folder elsewhere (the empty text restores it); the user's data
// folder is user_data_folder_seam's.
namespace saved_login_seam {
void OverrideExecutableFolder(const QString& folder);
// As a build with VARNEL_PACKAGED ON (true) or OFF (false) would; none: as this one was built.
void SetPackaged(std::optional<bool> packaged);
} // namespace saved_login_seam

} // namespace varnel
