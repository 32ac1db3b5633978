/*
 * Hands an address to the desktop's default handler, or records it while a test has installed the
 * seam. The flag and the recorded list are one seam value, so a single reset puts both back.
 */
#include "browser.h"
#include "browser_seam.h"
#include "seam.h"

#include <QDesktopServices>
#include <QUrl>

namespace varnel {

namespace {
struct SeamState {
    bool installed = false;
    QStringList opened;
};
Seam<SeamState> g_seam("browser");
} // namespace

void OpenInBrowser(const QString& address) {
    if (g_seam.View().installed) {
        g_seam.Edit([&](SeamState& seam) { seam.opened << address; });
        return;
    }
    // StrictMode turns a malformed address into an invalid URL instead of a corrected one.
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)); // outcome deliberately ignored
}

namespace browser_seam {
void Install() {
    g_seam.Edit([](SeamState& seam) { seam.installed = true; });
}
void Uninstall() {
    g_seam.Reset();
}
const QStringList& Opened() {
    return g_seam.View().opened;
}
} // namespace browser_seam

} // namespace varnel
