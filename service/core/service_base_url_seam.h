#pragma once

// Test seam: the address of a test service.
#include "service_base_url.h"

namespace varnel {

// Test-only: point the program at a test server; an empty text restores the built-in address.
namespace service_base_url_seam {
void Override(const QString& baseUrl);
}

} // namespace varnel
