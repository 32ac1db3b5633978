// Systems without a lock the program knows how to take.
#include "keep_awake_platform.h"

namespace varnel::platform {

std::unique_ptr<KeepAwake::Lock> TakeAwakeLock(const QString&, const QString&) {
    return nullptr;
}

} // namespace varnel::platform
