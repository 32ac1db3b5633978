#include "exact_timer.h"

#include <QWinEventNotifier>

#include <algorithm>
#include <windows.h>

namespace varnel {

namespace {
using Clock = std::chrono::steady_clock;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A waitable timer watched by the event loop. The high-resolution kind (Windows 10 1803 and
// later) is not tied to the system's timer tick; where it is refused (older Windows, Wine) the
// plain kind serves. Its due time is relative, counted on another clock than steady_clock's,
// so each signal is checked against the clock and the timer set again for what is left.
class WaitableTimer : public QObject {
public:
    static std::unique_ptr<WaitableTimer> Create(Clock::time_point due) {
        HANDLE handle = ::CreateWaitableTimerExW(nullptr, nullptr,
                                                 CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                                 TIMER_ALL_ACCESS);
        if (handle == nullptr)
            handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        if (handle == nullptr)
            return nullptr;
        std::unique_ptr<WaitableTimer> timer(new WaitableTimer(handle, due));
        if (!timer->Arm())
            return nullptr;
        return timer;
    }
    ~WaitableTimer() override {
        delete notifier_; // stops watching before the handle goes
        ::CancelWaitableTimer(handle_);
        ::CloseHandle(handle_);
    }
    QWinEventNotifier* Notifier() const { return notifier_; }
    bool Due() const { return Clock::now() >= due_; }
    // Sets the timer for the time left until due (at least one 100 ns unit).
    bool Arm() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(due_ - Clock::now()).count();
        LARGE_INTEGER when;
        // Negative: relative, in 100 ns units; rounded up so it never ends early.
        when.QuadPart = -std::max<long long>(1, (left + 99) / 100);
        return ::SetWaitableTimer(handle_, &when, 0, nullptr, nullptr, FALSE) != 0;
    }

private:
    WaitableTimer(HANDLE handle, Clock::time_point due)
        : handle_(handle), due_(due), notifier_(new QWinEventNotifier(handle)) {}
    HANDLE handle_;
    Clock::time_point due_;
    QWinEventNotifier* notifier_;
};
} // namespace

std::unique_ptr<QObject> CreateExactTimer(Clock::time_point due, std::function<void()> onDue) {
    auto timer = WaitableTimer::Create(due);
    if (!timer)
        return nullptr;
    WaitableTimer* raw = timer.get();
    QObject::connect(raw->Notifier(), &QWinEventNotifier::activated, raw,
                     [raw, onDue = std::move(onDue)] {
                         // Early: set again. Should that fail, end now rather than never.
                         if (raw->Due() || !raw->Arm())
                             onDue();
                     });
    return timer;
}

} // namespace varnel
