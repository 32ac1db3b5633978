#include "exact_timer.h"

#include <QPointer>
#include <QWinEventNotifier>

#include <algorithm>
#include <vector>
#include <windows.h>

namespace varnel {

namespace {
using Clock = std::chrono::steady_clock;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

class ExactTimer;

// One waitable timer per thread, watched by the event loop, set for the earliest pause due.
// The high-resolution kind (Windows 10 1803 and later) is not tied to the system's timer tick;
// where it is refused (older Windows, Wine) the plain kind serves. Its due time is relative,
// counted on another clock than steady_clock's, so each signal is checked against the clock
// and the timer set again for what is left.
// It and its notifier live as long as the process: a QWinEventNotifier deleted just as its
// handle is signalled can still get its thread-pool callback afterwards under Wine (the wait
// thread has seen the signal; SetThreadpoolWait(NULL) and WaitForThreadpoolWaitCallbacks do
// not stop it), which then posts to freed memory. A late signal here finds nothing due.
class TimerHost : public QObject {
public:
    static TimerHost* ForThisThread() {
        thread_local TimerHost* host = Create(); // never deleted, see above
        return host;
    }
    bool Add(ExactTimer* timer) {
        timers_.push_back(timer);
        if (Arm())
            return true;
        Remove(timer);
        return false;
    }
    void Remove(ExactTimer* timer) {
        timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
        if (timers_.empty())
            ::CancelWaitableTimer(handle_);
    }

private:
    static TimerHost* Create() {
        HANDLE handle = ::CreateWaitableTimerExW(
            nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (handle == nullptr)
            handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        return handle ? new TimerHost(handle) : nullptr;
    }
    explicit TimerHost(HANDLE handle)
        : handle_(handle), notifier_(new QWinEventNotifier(handle, this)) {
        QObject::connect(notifier_, &QWinEventNotifier::activated, this, [this] { OnSignal(); });
    }
    // Sets the timer for the time left until the earliest due (at least one 100 ns unit).
    bool Arm();
    void OnSignal();

    HANDLE handle_;
    QWinEventNotifier* notifier_;
    std::vector<ExactTimer*> timers_;
};

class ExactTimer : public QObject {
public:
    ExactTimer(TimerHost* host, Clock::time_point due, std::function<void()> onDue)
        : host_(host), due_(due), onDue_(std::move(onDue)) {}
    ~ExactTimer() override { host_->Remove(this); }
    Clock::time_point Due() const { return due_; }
    // Runs onDue once; the timer is then done, and onDue may delete it.
    void Fire() {
        host_->Remove(this);
        const std::function<void()> onDue = std::move(onDue_);
        if (onDue)
            onDue();
    }

private:
    TimerHost* host_;
    Clock::time_point due_;
    std::function<void()> onDue_;
};

bool TimerHost::Arm() {
    if (timers_.empty()) {
        ::CancelWaitableTimer(handle_);
        return true;
    }
    Clock::time_point earliest = timers_.front()->Due();
    for (const ExactTimer* timer : timers_)
        earliest = std::min(earliest, timer->Due());
    const auto left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(earliest - Clock::now()).count();
    LARGE_INTEGER when;
    // Negative: relative, in 100 ns units; rounded up so it never ends early.
    when.QuadPart = -std::max<long long>(1, (left + 99) / 100);
    return ::SetWaitableTimer(handle_, &when, 0, nullptr, nullptr, FALSE) != 0;
}

void TimerHost::OnSignal() {
    // Each one due fires; one that an earlier one's onDue deleted is gone from the list.
    const Clock::time_point now = Clock::now();
    std::vector<QPointer<ExactTimer>> due;
    for (ExactTimer* timer : timers_)
        if (timer->Due() <= now)
            due.emplace_back(timer);
    for (const QPointer<ExactTimer>& timer : due)
        if (timer)
            timer->Fire();
    // Early (or a late signal of one already gone): set again. Should that fail, end the
    // pauses now rather than never.
    if (!Arm()) {
        std::vector<QPointer<ExactTimer>> left(timers_.begin(), timers_.end());
        for (const QPointer<ExactTimer>& timer : left)
            if (timer)
                timer->Fire();
    }
}

} // namespace

std::unique_ptr<QObject> CreateExactTimer(Clock::time_point due, std::function<void()> onDue) {
    TimerHost* host = TimerHost::ForThisThread();
    if (!host)
        return nullptr;
    auto timer = std::make_unique<ExactTimer>(host, due, std::move(onDue));
    if (!host->Add(timer.get()))
        return nullptr; // (its destructor's Remove finds nothing)
    return timer;
}

} // namespace varnel
