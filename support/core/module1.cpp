#include "module1.h"
#include "pause_seam.h"
#include "seam_registry.h"

#include "clswaitabletimer.h"

#include <algorithm>
#include <functional>

namespace varnel {

namespace {
std::function<void(int)>& Observer() {
    static std::function<void(int)> observer;
    return observer;
}
} // namespace

void DelayMs(int milliseconds) {
    DelayMsFrom(std::chrono::steady_clock::now(), milliseconds);
}

void DelayMsFrom(std::chrono::steady_clock::time_point from, int milliseconds) {
    if (Observer())
        Observer()(milliseconds);
    clswaitabletimer timer;
    timer.WaitUntil(from + std::chrono::milliseconds(std::max(milliseconds, 0)));
}

namespace pause_seam {
void SetObserver(std::function<void(int milliseconds)> observer) {
    Observer() = std::move(observer);
}
namespace {
[[maybe_unused]] const bool kSeamRegistered = seam_registry::Register([] { SetObserver(nullptr); });
}
} // namespace pause_seam

} // namespace varnel
