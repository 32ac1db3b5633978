#include "clswaitabletimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace varnel {

namespace {
using Clock = std::chrono::steady_clock;

std::optional<VarnelError>& InjectedFailure() {
    static std::optional<VarnelError> failure;
    return failure;
}

constexpr int kNoEventLoopError = 5; // invalid procedure call

#ifdef Q_OS_LINUX
// A one-shot kernel timer due at a point of the monotonic clock (steady_clock's), to the
// nanosecond. Qt's own timers are rounded up to whole milliseconds each time the event loop
// goes back to sleep, so a pause whose first events took 0.8 ms ended 0.8 ms late.
class KernelTimer : public QObject {
public:
    static std::unique_ptr<KernelTimer> Create(Clock::time_point due) {
        const int descriptor = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (descriptor < 0)
            return nullptr;
        std::unique_ptr<KernelTimer> timer(new KernelTimer(descriptor));
        const auto sinceEpoch =
            std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(sinceEpoch / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(sinceEpoch % 1000000000);
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
            when.it_value.tv_nsec = 1; // all zero would disarm it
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
    QSocketNotifier* notifier_;
};
#endif
} // namespace

clswaitabletimer::clswaitabletimer() = default;
clswaitabletimer::~clswaitabletimer() = default;

void clswaitabletimer::Wait(int MilliSeconds) {
    try {
        WaitUntilDue(MilliSeconds);
    } catch (const VarnelError& error) {
        throw VarnelError(error.number, error.source,
                          QStringLiteral("[clsWaitableTimer.Wait]") + error.description);
    }
}

void clswaitabletimer::WaitUntilDue(int milliseconds) {
    if (auto& failure = InjectedFailure(); failure) {
        const VarnelError error = *failure;
        failure.reset();
        throw error;
    }
    if (!QCoreApplication::instance()) {
        throw VarnelError(kNoEventLoopError, QStringLiteral("Varnel"),
                          QStringLiteral("没有可用的事件循环，无法暂停"));
    }

    const Clock::time_point due =
        Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    QEventLoop loop;
    bool fired = false;
    const auto onDue = [&] {
        fired = true;
        loop.quit();
    };
    QTimer* qtTimer = nullptr;
#ifdef Q_OS_LINUX
    if (auto kernelTimer = KernelTimer::Create(due)) {
        QObject::connect(kernelTimer->Notifier(), &QSocketNotifier::activated, &loop,
                         [&, timer = kernelTimer.get()] {
                             timer->Acknowledge();
                             onDue();
                         });
        timer_ = std::move(kernelTimer);
    }
#endif
    if (!timer_) {
        auto timer = std::make_unique<QTimer>();
        // Coarse timers may fire up to 5 % early; the pause must never be shorter than asked.
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, &loop, onDue);
        qtTimer = timer.get();
        timer_ = std::move(timer);
    }

    for (;;) {
        const auto left = due - Clock::now();
        if (left <= Clock::duration::zero())
            break;
        fired = false;
        if (qtTimer)
            qtTimer->start(
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        // Sleeps until the timer or an event arrives; handlers run in here, and one still
        // running when the timer fires keeps the pause going until it returns.
        loop.exec();
        // Not our timer: the application is quitting (its exit ends every nested loop, and
        // later ones return at once). Waiting on would only spin.
        if (!fired)
            break;
    }
    timer_.reset();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace wait_seam {
void FailNextWait(const VarnelError& error) {
    InjectedFailure() = error;
}
} // namespace wait_seam

} // namespace varnel
