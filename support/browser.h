#pragma once

#include <QString>
#include <QStringList>

namespace varnel {

// Opens the address in the user's default browser without waiting; a failure is not reported.
void OpenInBrowser(const QString& address);

// Test seam: while installed, addresses are recorded instead of opened.
namespace browser_seam {
void Install();
void Uninstall();
const QStringList& Opened();
} // namespace browser_seam

} // namespace varnel
