#pragma once

namespace varnel {

// A one-shot pause that keeps the UI alive: Wait returns after the given milliseconds, having
// dispatched every UI event that arrived meanwhile, and dispatches once more after the timer
// fired. Errors leave Wait as VarnelError with "[clsWaitableTimer.Wait]" before the description.
class clswaitabletimer {
public:
    clswaitabletimer() = default;
    ~clswaitabletimer();
    clswaitabletimer(const clswaitabletimer&) = delete;
    clswaitabletimer& operator=(const clswaitabletimer&) = delete;

    void Wait(int MilliSeconds);

private:
    void* timer_ = nullptr; // the timer of the Wait under way, if any
};

} // namespace varnel
