/*
 * Gives the service's base address: the text the build compiled in, unless the seam's override
 * takes its place. A command-line address goes through that same override, so it counts only for
 * calls made after the argument is taken.
 */
#include "service_base_url.h"
#include "seam.h"
#include "service_base_url_seam.h"

#ifndef VARNEL_SERVICE_BASE_URL
#error "VARNEL_SERVICE_BASE_URL must be defined by the build"
#endif

namespace varnel {

namespace {
Seam<QString> g_override("service_base_url");
} // namespace

QString ServiceBaseUrl() {
    return OverriddenOr(g_override, [] { return QStringLiteral(VARNEL_SERVICE_BASE_URL); });
}

namespace service_base_url_seam {
void Override(const QString& baseUrl) {
    g_override.Set(baseUrl);
}

QStringList TakeServiceUrlArgument(QStringList& arguments) {
    // A flag without a value leaves the arguments untouched.
    if (arguments.size() <= 2 || arguments.at(1) != QStringLiteral("--service-url"))
        return {};
    const QStringList taken = arguments.mid(1, 2);
    arguments.remove(1, 2);
    Override(taken.at(1));
    return taken;
}
} // namespace service_base_url_seam

} // namespace varnel
