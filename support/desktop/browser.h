#pragma once

#include <QString>
#include <QStringList>

namespace varnel {

// Opens the address in the user's default browser without waiting; a failure is not reported.
void OpenInBrowser(const QString& address);

} // namespace varnel
