// Windows: the thread's execution state, which the run's thread holds for the run.
#include "keep_awake_platform.h"

#include <windows.h>

namespace varnel::platform {

namespace {

class ExecutionStateLock final : public KeepAwake::Lock {
public:
    ~ExecutionStateLock() override { ::SetThreadExecutionState(ES_CONTINUOUS); }
};

} // namespace

std::unique_ptr<KeepAwake::Lock> TakeAwakeLock(const QString&, const QString&) {
    if (::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0)
        return nullptr;
    return std::make_unique<ExecutionStateLock>();
}

} // namespace varnel::platform
