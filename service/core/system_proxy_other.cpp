// Systems whose proxy setting lives in the environment: curl reads it there itself.
#include "system_proxy.h"

namespace varnel {

std::optional<SystemProxy> ReadSystemProxy() {
    return std::nullopt;
}

} // namespace varnel
