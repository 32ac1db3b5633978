#pragma once

#include <QString>

namespace varnel {

// The query service's base address, fixed when the program is built (scheme, host, port).
QString ServiceBaseUrl();

// Test-only: point the program at a test server; an empty text restores the built-in address.
namespace service_base_url_seam {
void Override(const QString& baseUrl);
}

} // namespace varnel
