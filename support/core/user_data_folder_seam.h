#pragma once

// Test seam: the user's data folder (the saved login's second place, the run records) elsewhere.
#include "user_data_folder.h"

namespace varnel::user_data_folder_seam {

// UserDataFolder() gives this folder; the empty text restores the system's.
void Override(const QString& folder);

} // namespace varnel::user_data_folder_seam
