/*
 * Tells the observer, if one is set, then waits on a timer object made anew for each call.
 */
#include "module1.h"

#include "clswaitabletimer.h"

namespace varnel {

namespace {
std::function<void(int)>& Observer() {
    // Built on first use, so start-up order does not matter.
    static std::function<void(int)> observer;
    return observer;
}
} // namespace

void DelayMs(int milliseconds) {
    if (Observer())
        Observer()(milliseconds);
    clswaitabletimer timer;
    timer.Wait(milliseconds);
}

namespace pause_seam {
void SetObserver(std::function<void(int milliseconds)> observer) {
    Observer() = std::move(observer);
}
} // namespace pause_seam

} // namespace varnel
