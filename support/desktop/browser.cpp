#include "browser.h"
#include "browser_seam.h"
#include "seam_registry.h"

#include <QDesktopServices>
#include <QUrl>

namespace varnel {

namespace {
struct SeamState {
    bool installed = false;
    QStringList opened;
};
SeamState& Seam() {
    static SeamState state;
    return state;
}
} // namespace

void OpenInBrowser(const QString& address) {
    if (Seam().installed) {
        Seam().opened << address;
        return;
    }
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)); // outcome deliberately ignored
}

namespace browser_seam {
void Install() {
    Seam().installed = true;
}
void Uninstall() {
    Seam().installed = false;
    Seam().opened.clear();
}
const QStringList& Opened() {
    return Seam().opened;
}
namespace {
[[maybe_unused]] const bool kSeamRegistered = seam_registry::Register(&Uninstall);
}
} // namespace browser_seam

} // namespace varnel
