#include "clswaitabletimer.h"
#include "wait_seam.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

#include "exact_timer.h"

namespace varnel {

namespace {
using Clock = std::chrono::steady_clock;

std::optional<VarnelError>& InjectedFailure() {
    static std::optional<VarnelError> failure;
    return failure;
}

constexpr int kNoEventLoopError = 5; // invalid procedure call

} // namespace

clswaitabletimer::clswaitabletimer() = default;
clswaitabletimer::~clswaitabletimer() = default;

void clswaitabletimer::Wait(int MilliSeconds) {
    WaitUntil(Clock::now() + std::chrono::milliseconds(std::max(MilliSeconds, 0)));
}

void clswaitabletimer::WaitUntil(Clock::time_point due) {
    try {
        WaitUntilDue(due);
    } catch (const VarnelError& error) {
        throw VarnelError(error.number, error.source,
                          QStringLiteral("[clsWaitableTimer.Wait]") + error.description);
    }
}

void clswaitabletimer::WaitUntilDue(Clock::time_point due) {
    if (auto& failure = InjectedFailure(); failure) {
        const VarnelError error = *failure;
        failure.reset();
        throw error;
    }
    if (!QCoreApplication::instance()) {
        throw VarnelError(kNoEventLoopError, QStringLiteral("Varnel"),
                          QStringLiteral("没有可用的事件循环，无法暂停"));
    }

    QEventLoop loop;
    bool fired = false;
    const auto onDue = [&] {
        fired = true;
        loop.quit();
    };
    QTimer* qtTimer = nullptr;
    timer_ = CreateExactTimer(due, onDue);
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
void Reset() {
    InjectedFailure().reset();
}
bool HoldsTimer(const clswaitabletimer& timer) {
    return timer.timer_ != nullptr;
}
} // namespace wait_seam

} // namespace varnel
