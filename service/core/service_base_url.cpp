#include "service_base_url.h"
#include "seam_registry.h"
#include "service_base_url_seam.h"

#ifndef VARNEL_SERVICE_BASE_URL
#error "VARNEL_SERVICE_BASE_URL must be defined by the build"
#endif

namespace varnel {

namespace {
QString& OverrideValue() {
    static QString value;
    return value;
}
} // namespace

QString ServiceBaseUrl() {
    const QString& overridden = OverrideValue();
    return overridden.isEmpty() ? QStringLiteral(VARNEL_SERVICE_BASE_URL) : overridden;
}

namespace service_base_url_seam {
void Override(const QString& baseUrl) {
    OverrideValue() = baseUrl;
}
namespace {
[[maybe_unused]] const bool kSeamRegistered = seam_registry::Register([] { Override(QString()); });
}
} // namespace service_base_url_seam

} // namespace varnel
