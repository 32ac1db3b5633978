#pragma once

// Test seam: the address of a test service.
#include "service_base_url.h"

#include <QStringList>

namespace varnel {

// Test-only: point the program at a test server; an empty text restores the built-in address.
namespace service_base_url_seam {
void Override(const QString& baseUrl);
// The test builds' first argument, "--service-url URL": when `arguments` (the program's, its name
// first) starts with it, points the program at URL and takes the two words out; returns them.
QStringList TakeServiceUrlArgument(QStringList& arguments);
} // namespace service_base_url_seam

} // namespace varnel
