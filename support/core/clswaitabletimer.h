#pragma once

#include "varnel_error.h"

#include <QString>
#include <chrono>
#include <memory>

class QObject;

namespace varnel {

// A one-shot pause that keeps the UI alive: Wait returns after the given milliseconds, having
// dispatched every UI event that arrived meanwhile, and dispatches once more after the timer
// fired. Errors leave Wait as VarnelError with "[clsWaitableTimer.Wait]" before the description.
class clswaitabletimer {
public:
    clswaitabletimer();
    ~clswaitabletimer();
    clswaitabletimer(const clswaitabletimer&) = delete;
    clswaitabletimer& operator=(const clswaitabletimer&) = delete;

    void Wait(int MilliSeconds);
    // The same wait, up to a point of the monotonic clock.
    void WaitUntil(std::chrono::steady_clock::time_point due);

private:
    void WaitUntilDue(std::chrono::steady_clock::time_point due);

    void Hold(std::unique_ptr<QObject> timer);
    void Release();

    std::unique_ptr<QObject> timer_; // the timer of the Wait under way, if any
};

} // namespace varnel
