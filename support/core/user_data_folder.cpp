#include "user_data_folder.h"
#include "seam_registry.h"
#include "user_data_folder_platform.h"
#include "user_data_folder_seam.h"

namespace varnel {

namespace {
QString& FolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

QString UserDataFolder() {
    return FolderOverride().isEmpty() ? SystemUserDataFolder() : FolderOverride();
}

namespace user_data_folder_seam {
void Override(const QString& folder) {
    FolderOverride() = folder;
}
namespace {
[[maybe_unused]] const bool kSeamRegistered = seam_registry::Register([] { Override(QString()); });
}
} // namespace user_data_folder_seam

} // namespace varnel
