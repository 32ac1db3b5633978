#include "protect.h"
#include "protect_platform.h"
#include "protect_seam.h"
#include "seam_registry.h"

namespace varnel {

namespace {
QString& KeyFolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

QString ProtectionKeyFolder() {
    return KeyFolderOverride().isEmpty() ? SystemProtectionKeyFolder() : KeyFolderOverride();
}

namespace protect_seam {
void OverrideKeyFolder(const QString& folder) {
    KeyFolderOverride() = folder;
}
namespace {
[[maybe_unused]] const bool kSeamRegistered =
    seam_registry::Register([] { OverrideKeyFolder(QString()); });
}
} // namespace protect_seam

} // namespace varnel
