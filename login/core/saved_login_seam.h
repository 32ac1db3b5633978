#pragma once

// Test seam: the saved login in test folders.
#include "saved_login.h"

namespace varnel {

// Test-only: the program's folder elsewhere (the empty text restores it); the user's data
// folder is user_data_folder_seam's.
namespace saved_login_seam {
void OverrideExecutableFolder(const QString& folder);
}

} // namespace varnel
