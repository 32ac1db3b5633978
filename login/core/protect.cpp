/*
 * Picks the protection key's folder: the one set through the seam if there is one, otherwise the
 * platform's own.
 */
#include "protect.h"
#include "protect_platform.h"
#include "protect_seam.h"
#include "seam.h"

namespace varnel {

namespace {
Seam<QString> g_keyFolderOverride("protect");
} // namespace

QString ProtectionKeyFolder() {
    return OverriddenOr(g_keyFolderOverride, SystemProtectionKeyFolder);
}

namespace protect_seam {
void OverrideKeyFolder(const QString& folder) {
    g_keyFolderOverride.Set(folder);
}
} // namespace protect_seam

} // namespace varnel
