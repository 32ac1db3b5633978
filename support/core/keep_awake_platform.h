#pragma once

// The system's part of KeepAwake, one file per platform.
#include "keep_awake.h"

namespace varnel::platform {

// The lock for this program (`who`) and reason; none when the system offers none.
std::unique_ptr<KeepAwake::Lock> TakeAwakeLock(const QString& who, const QString& why);

} // namespace varnel::platform
