#pragma once

#include "varnel_error.h"

#include <QString>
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

    // True while the object holds a timer (during Wait, or after a Wait that failed).
    bool HoldsTimer() const { return timer_ != nullptr; }

private:
    void WaitUntilDue(int milliseconds);

    std::unique_ptr<QObject> timer_; // the timer of the Wait under way, if any
};

// Test seam: the next Wait fails inside its steps with this error, as a broken timer would.
namespace wait_seam {
void FailNextWait(const VarnelError& error);
} // namespace wait_seam

} // namespace varnel
