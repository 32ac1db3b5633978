#pragma once

#include <QString>

namespace varnel {

// The query service's base address, fixed when the program is built (scheme, host, port).
QString ServiceBaseUrl();

} // namespace varnel
