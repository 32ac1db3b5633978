/*
 * Both kinds of pause end up in DelayMsFrom, which tells the observer the length and then waits on
 * a timer of its own.
 */
#include "module1.h"
#include "pause_seam.h"
#include "seam.h"

#include "clswaitabletimer.h"

#include <algorithm>
#include <functional>

namespace varnel {

namespace {
Seam<std::function<void(int)>> g_pauseObserver("pause");
} // namespace

void DelayMs(int milliseconds) {
    DelayMsFrom(std::chrono::steady_clock::now(), milliseconds);
}

void DelayMsFrom(std::chrono::steady_clock::time_point from, int milliseconds) {
    // Time spent in the observer counts towards the pause: 30 ms here leaves 70 of 100.
    if (const auto observer = g_pauseObserver.Get())
        observer(milliseconds);
    clswaitabletimer timer;
    timer.WaitUntil(from + std::chrono::milliseconds(std::max(milliseconds, 0)));
}

namespace pause_seam {
void SetObserver(std::function<void(int milliseconds)> observer) {
    g_pauseObserver.Set(std::move(observer));
}
} // namespace pause_seam

} // namespace varnel
