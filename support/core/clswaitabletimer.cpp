#include "clswaitabletimer.h"
#include "seam.h"
#include "wait_seam.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

#include <chrono>
#include <cstdint>
#include <optional>

#include "exact_timer.h"

namespace varnel {

namespace {
using Clock = std::chrono::steady_clock;

Seam<std::optional<VarnelError>> g_injectedFailure("wait");

constexpr int kNoEventLoopError = 5; // invalid procedure call

// How many pause timers are held now, by every clswaitabletimer there is.
std::atomic<int>& HeldCount() {
    static std::atomic<int> held{0};
    return held;
}

} // namespace

clswaitabletimer::clswaitabletimer() = default;
clswaitabletimer::~clswaitabletimer() {
    Release();
}

void clswaitabletimer::Hold(std::unique_ptr<QObject> timer) {
    Release();
    if (timer)
        HeldCount().fetch_add(1);
    timer_ = std::move(timer);
}

void clswaitabletimer::Release() {
    if (timer_)
        HeldCount().fetch_sub(1);
    timer_.reset();
}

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
    if (g_injectedFailure.Get()) {
        const std::optional<VarnelError> failure = g_injectedFailure.Edit(
            [](std::optional<VarnelError>& f) { return std::exchange(f, {}); });
        if (failure)
            throw *failure;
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
    Hold(CreateExactTimer(due, onDue));
    if (!timer_) {
        auto timer = std::make_unique<QTimer>();
        // Coarse timers may fire up to 5 % early; the pause must never be shorter than asked.
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, &loop, onDue);
        qtTimer = timer.get();
        Hold(std::move(timer));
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
    Release();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace wait_seam {
void FailNextWait(const VarnelError& error) {
    g_injectedFailure.Set(error);
}
int TimersHeld() {
    return HeldCount().load();
}
} // namespace wait_seam

} // namespace varnel
