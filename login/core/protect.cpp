#include "protect.h"
#include "protect_platform.h"
#include "protect_seam.h"
#include "seam.h"

namespace varnel {

namespace {
Seam<QString> g_keyFolderOverride("protect");
} // namespace

QString ProtectionKeyFolder() {
    const QString overridden = g_keyFolderOverride.Get();
    return overridden.isEmpty() ? SystemProtectionKeyFolder() : overridden;
}

namespace protect_seam {
void OverrideKeyFolder(const QString& folder) {
    g_keyFolderOverride.Set(folder);
}
} // namespace protect_seam

} // namespace varnel
