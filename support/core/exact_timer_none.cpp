#include "exact_timer.h"

namespace varnel {

// No kernel timer on this system: Qt's precise timer serves.
std::unique_ptr<QObject> CreateExactTimer(std::chrono::steady_clock::time_point,
                                          std::function<void()>) {
    return nullptr;
}

} // namespace varnel
