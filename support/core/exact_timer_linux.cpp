/*
 * Builds a one-shot timer from a kernel timer descriptor that the event loop watches through a
 * socket notifier. CreateExactTimer arms the descriptor first and connects the notifier
 * afterwards; on expiry the connected lambda drains the descriptor and then runs the callback. The
 * returned object owns descriptor and notifier, so destroying it ends the watch.
 */
#include "exact_timer.h"

#include <QSocketNotifier>

#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace varnel {

namespace {
using Clock = std::chrono::steady_clock;

// timerfd on CLOCK_MONOTONIC, which is steady_clock's clock here, watched by the event loop.
class KernelTimer : public QObject {
public:
    static std::unique_ptr<KernelTimer> Create(Clock::time_point due) {
        const int descriptor = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (descriptor < 0)
            return nullptr;
        // Owned from here on, so the early return below closes the descriptor too.
        std::unique_ptr<KernelTimer> timer(new KernelTimer(descriptor));
        const auto sinceEpoch =
            std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
        // The interval stays zero, which makes the timer fire once.
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(sinceEpoch / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(sinceEpoch % 1000000000);
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
            when.it_value.tv_nsec = 1; // all zero would disarm it
        // The time is absolute, so a due moment already past expires at once.
        if (::timerfd_settime(descriptor, TFD_TIMER_ABSTIME, &when, nullptr) != 0)
            return nullptr;
        return timer;
    }
    ~KernelTimer() override {
        delete notifier_; // before the descriptor it watches goes
        ::close(descriptor_);
    }
    QSocketNotifier* Notifier() const { return notifier_; }
    // Takes the expiry, so the descriptor stops reading as ready.
    void Acknowledge() const {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const auto bytes = ::read(descriptor_, &expirations, sizeof expirations);
    }

private:
    explicit KernelTimer(int descriptor)
        : descriptor_(descriptor),
          notifier_(new QSocketNotifier(descriptor, QSocketNotifier::Read)) {}
    int descriptor_;
    // Has no parent, hence the delete in the destructor.
    QSocketNotifier* notifier_;
};
} // namespace

std::unique_ptr<QObject> CreateExactTimer(Clock::time_point due, std::function<void()> onDue) {
    auto timer = KernelTimer::Create(due);
    if (!timer)
        return nullptr;
    KernelTimer* raw = timer.get();
    QObject::connect(raw->Notifier(), &QSocketNotifier::activated, raw,
                     [raw, onDue = std::move(onDue)] {
                         // Drained first: if onDue ran a nested event loop, an unread descriptor
                         // would signal again.
                         raw->Acknowledge();
                         onDue();
                     });
    return timer;
}

} // namespace varnel
