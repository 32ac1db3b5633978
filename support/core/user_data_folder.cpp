/*
 * Gives the user's data folder: the override held in a registered seam when a test has set one,
 * otherwise what SystemUserDataFolder finds.
 */
#include "user_data_folder.h"
#include "seam.h"
#include "user_data_folder_platform.h"
#include "user_data_folder_seam.h"

namespace varnel {

namespace {
Seam<QString> g_folderOverride("user_data_folder");
} // namespace

QString UserDataFolder() {
    return OverriddenOr(g_folderOverride, SystemUserDataFolder);
}

namespace user_data_folder_seam {
void Override(const QString& folder) {
    g_folderOverride.Set(folder);
}
} // namespace user_data_folder_seam

} // namespace varnel
