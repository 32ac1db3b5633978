/*
 * Sends a batch's values through its host and repeats a request that never reached the service,
 * with growing waits between the tries. RunRequests::Post puts a keep-awake object into the host
 * at the first request, sends, and while the outcome is NotReached goes round WaitToRetry and
 * another send. EndRun and the destructor both drop that object, so it is let go even when a run
 * is left without EndRun.
 */
#include "long_run.h"

#include "keep_awake.h"
#include "long_run_seam.h"
#include "seam.h"
#include "transport.h"
#include "varnel_error.h"

#include <atomic>
#include <chrono>

namespace varnel {

namespace {
Seam<int> g_secondMs("retry", 1000);
} // namespace

int RetryWaitSeconds(int retry) {
    switch (retry) {
    case 1:
        return 5;
    case 2:
        return 15;
    case 3:
        return 30;
    default:
        return 60;
    }
}

QString RetryWaitText(int secondsLeft, int retry) {
    return QStringLiteral("网络连接失败，") + QString::number(secondsLeft) +
           QStringLiteral(" 秒后重试（第 ") + QString::number(retry) + QStringLiteral(" 次）");
}

void BatchRunHost::WaitToRetry(int seconds, int retry) {
    using Clock = std::chrono::steady_clock;
    const int secondMs = retry_seam::SecondMs();
    const Clock::time_point start = Clock::now();
    // Counted from the start, so the seconds shown do not drift with the handling between them.
    for (int step = 0; step < seconds; ++step) {
        ShowRetryWait(seconds - step, retry);
        // Step 3 at 1000 ms a second is timed from start + 3000 ms, however long the caption took
        // to show.
        Pause(start + std::chrono::milliseconds(static_cast<long long>(step) * secondMs), secondMs);
        if (StopRequested())
            return;
    }
}

RunRequests::~RunRequests() {
    host_.awake_.reset();
}

void EndRun(BatchRunHost& host, RunEnd end) {
    host.awake_.reset();
    host.RunOver(end);
}

QString RunRequests::Post(LookupKind kind, const QString& value) {
    if (!host_.awake_)
        host_.awake_ = std::make_shared<KeepAwake>();
    QString reply = host_.PostValue(kind, value);
    if (!host_.RetriesUnreached())
        return reply;
    int waited = 0;
    for (int retry = 1; LastRequestOutcome() == RequestOutcome::NotReached; ++retry) {
        const int wait = RetryWaitSeconds(retry);
        // The waits 5 + 15 + 30 and nine of 60 make 590 seconds; one more would pass 600, so the
        // twelfth retry is the last.
        if (waited + wait > kRetryWithinSeconds)
            break;
        waited += wait;
        bool waitFailed = false;
        try {
            host_.WaitToRetry(wait, retry);
        } catch (const VarnelError&) {
            waitFailed = true; // the run stops on the failed request, as without retries
        }
        // Comes before the stop check, so the host hears that the wait is over after a throw or a
        // stop too.
        host_.RetryWaitOver();
        if (waitFailed || host_.StopRequested())
            return QString();
        reply = host_.PostValue(kind, value);
    }
    return reply;
}

namespace retry_seam {
void SetSecondMs(int milliseconds) {
    g_secondMs.Set(milliseconds);
}
int SecondMs() {
    return g_secondMs.Get();
}
} // namespace retry_seam

} // namespace varnel
