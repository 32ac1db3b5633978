// Batch run and pause figures: per-value overhead of the real window against the local service,
// accuracy and processor time of DelayMs, and the peak memory of a full-size run.
// Run: varnel_bench batch [long]   ("long" adds the 32,767-value run, about six minutes)
#include "frmquery.h"
#include "local_query_service.h"
#include "message_box_seam.h"
#include "pause_seam.h"
#include "process_memory.h"
#include "protocol.h"
#include "seam_registry.h"
#include "service_base_url.h"
#include "service_base_url_seam.h"
#include "transport.h"
#include "transport_seam.h"
#include "user_data_folder_seam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using namespace varnel;
using Clock = std::chrono::steady_clock;

constexpr int kRunDelayMs = 10;

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
double Percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

double CpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

using bench::ResetPeakMemory;
using bench::StatusKb;

struct RunFigures {
    int values = 0;
    double wallMs = 0;
    double meanOverheadMs = 0;
    double medianOverheadMs = 0;
    double p99OverheadMs = 0;
    double firstThousandMedianMs = 0;
    double lastThousandMedianMs = 0;
    double replyToPauseMs = 0;   // reply back, line to file and box, up to the pause
    double pauseToRequestMs = 0; // pause overshoot, caption, next request out
    long baseKb = 0;             // resident memory before the run (window with its list filled)
    long peakKb = 0;             // peak resident memory during the run
    bool complete = false;
    bool shown = true;
};

// One ip run of n values through the window's start button; overhead per value is the gap
// between two requests at the service less the pause. A window not shown paints nothing, which
// tells the share of painting (the caption is painted while the next request is out).
RunFigures MeasureRun(local::LocalQueryService& service, int n, const QString& resultPath,
                      bool shown = true) {
    frmquery window;
    if (shown)
        window.show();
    window.Text5->setText(QString::number(kRunDelayMs));
    window.Text4->setText(resultPath);
    window.Option3->setChecked(true);
    QStringList values;
    values.reserve(n);
    for (int i = 0; i < n; ++i)
        values << QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
    window.List1->addItems(values);
    values.clear();

    service.ClearRequests();
    message_box_seam::ClearShown();
    QElapsedTimer wall;
    wall.start();
    std::vector<Clock::time_point> pauseStarts;
    pauseStarts.reserve(n);
    // The service's record of each request is taken and dropped as the run goes, so the
    // memory figure is the program's and not the recorder's.
    std::vector<Clock::time_point> received;
    received.reserve(n);
    const auto takeReceived = [&] {
        for (const auto& request : service.Requests())
            received.push_back(request.receivedAt);
        service.ClearRequests();
    };
    pause_seam::SetObserver([&](int) {
        pauseStarts.push_back(Clock::now());
        takeReceived();
    });
    ResetPeakMemory();
    const long baseKb = StatusKb("VmRSS:");
    window.Command5_Click();
    const long peakKb = StatusKb("VmHWM:");
    pause_seam::SetObserver(nullptr);
    takeReceived();
    RunFigures figures;
    figures.values = n;
    figures.shown = shown;
    figures.wallMs = wall.nsecsElapsed() / 1e6;
    figures.baseKb = baseKb;
    figures.peakKb = peakKb;
    figures.complete =
        message_box_seam::ShownTexts() == QStringList{QStringLiteral("本次批量查询结束")};

    std::vector<double> overhead;
    for (std::size_t i = 1; i < received.size(); ++i) {
        const double gapMs =
            std::chrono::duration<double, std::milli>(received[i] - received[i - 1]).count();
        overhead.push_back(gapMs - kRunDelayMs);
    }
    std::vector<double> replyToPause, pauseToRequest;
    for (std::size_t i = 0; i + 1 < received.size() && i < pauseStarts.size(); ++i) {
        replyToPause.push_back(
            std::chrono::duration<double, std::milli>(pauseStarts[i] - received[i]).count());
        pauseToRequest.push_back(
            std::chrono::duration<double, std::milli>(received[i + 1] - pauseStarts[i]).count() -
            kRunDelayMs);
    }
    figures.replyToPauseMs = Median(replyToPause);
    figures.pauseToRequestMs = Median(pauseToRequest);
    figures.meanOverheadMs = figures.wallMs / n - kRunDelayMs;
    figures.medianOverheadMs = Median(overhead);
    figures.p99OverheadMs = Percentile(overhead, 0.99);
    const std::size_t edge = std::min<std::size_t>(1000, overhead.size());
    figures.firstThousandMedianMs =
        Median(std::vector<double>(overhead.begin(), overhead.begin() + edge));
    figures.lastThousandMedianMs =
        Median(std::vector<double>(overhead.end() - edge, overhead.end()));
    return figures;
}

void PrintRun(const RunFigures& f) {
    std::printf(
        "batch  N=%-6d %swall %.0f ms, complete %s; overhead per value: median %.3f ms, "
        "p99 %.3f ms, mean (wall/N - pause) %.3f ms; median of first 1000 %.3f ms, of "
        "last 1000 %.3f ms\n"
        "batch  N=%-6d   of which (medians): request at the service to pause start %.3f ms, "
        "pause start to next request less the pause %.3f ms\n"
        "batch  N=%-6d   memory: %ld kB before the run, peak %ld kB during it\n",
        f.values, f.shown ? "" : "(window not shown) ", f.wallMs, f.complete ? "yes" : "NO",
        f.medianOverheadMs, f.p99OverheadMs, f.meanOverheadMs, f.firstThousandMedianMs,
        f.lastThousandMedianMs, f.values, f.replyToPauseMs, f.pauseToRequestMs, f.values, f.baseKb,
        f.peakKb);
}

void MeasurePauses() {
    const struct {
        int milliseconds;
        int repeats;
    } plans[] = {{10, 100}, {50, 40}, {500, 6}};
    for (const auto& plan : plans) {
        std::vector<double> overshoot;
        for (int i = 0; i < plan.repeats; ++i) {
            const auto start = Clock::now();
            DelayMs(plan.milliseconds);
            overshoot.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count() -
                plan.milliseconds);
        }
        std::printf(
            "pause  DelayMs(%d) x%d: overshoot median %.3f ms, worst %.3f ms, least %.3f ms\n",
            plan.milliseconds, plan.repeats, Median(overshoot),
            *std::max_element(overshoot.begin(), overshoot.end()),
            *std::min_element(overshoot.begin(), overshoot.end()));
    }
    const double threadBefore = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double processBefore = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    DelayMs(2000);
    std::printf("pause  DelayMs(2000): processor time %.3f ms on the UI thread, %.3f ms for the "
                "whole process\n",
                CpuMs(CLOCK_THREAD_CPUTIME_ID) - threadBefore,
                CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore);
}

// The request's own share: a lookup right after the last one, and after 10 ms of idling as
// in a run (the threads of the transfer and of the service have gone to sleep by then).
double MeasureRequestAfterIdle() {
    double afterRunIdle = 0;
    for (const int idleMs : {0, kRunDelayMs}) {
        std::vector<double> times;
        for (int i = 0; i < 300; ++i) {
            if (idleMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
            const auto start = Clock::now();
            PostBody(LookupAddress(LookupKind::ip),
                     LookupBody(LookupKind::ip, QStringLiteral("10.0.0.1")), ReplyCharset());
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("batch  PostBody round trip after %d ms idle: median %.3f ms\n", idleMs,
                    Median(times));
        afterRunIdle = Median(times);
    }
    return afterRunIdle;
}

} // namespace

int BenchBatch(const QStringList& args) {
    const bool includeLong = args.contains(QStringLiteral("long"));
    local::LocalQueryService service;
    if (!service.Start()) {
        std::printf("batch  the local service did not start\n");
        return 1;
    }
    service.SetPoints(local::kDemoMobile, 10000000);
    service_base_url_seam::Override(QString::fromStdString(service.BaseUrl()));
    const QString login = PostBody(LoginAddress(),
                                   BuildLoginBody(QString::fromLatin1(local::kDemoMobile),
                                                  QString::fromLatin1(local::kDemoPassword)),
                                   ReplyCharset());
    if (!login.startsWith(QStringLiteral("LoginSuccess"))) {
        std::printf("batch  login to the local service failed\n");
        return 1;
    }
    message_box_seam::Install();
    QTemporaryDir folder;
    // The runs' records go with the result files, not into the user's own folder.
    user_data_folder_seam::Override(folder.filePath(QStringLiteral("records")));

    MeasurePauses();
    const double roundTripMs = MeasureRequestAfterIdle();

    const RunFigures shortRun =
        MeasureRun(service, 1000, folder.filePath(QStringLiteral("short.txt")));
    PrintRun(shortRun);
    std::printf("batch  N=1000   the run's own part (median overhead less the round trip after "
                "the same idle time): %.3f ms\n",
                shortRun.medianOverheadMs - roundTripMs);
    int status = shortRun.complete ? 0 : 1;
    const RunFigures unpainted =
        MeasureRun(service, 1000, folder.filePath(QStringLiteral("unpainted.txt")), false);
    PrintRun(unpainted);
    status |= unpainted.complete ? 0 : 1;
    if (includeLong) {
        const RunFigures longRun =
            MeasureRun(service, 32767, folder.filePath(QStringLiteral("long.txt")));
        PrintRun(longRun);
        std::printf("batch  per-value median, 32767 run / 1000 run: %.2f\n",
                    shortRun.medianOverheadMs > 0
                        ? longRun.medianOverheadMs / shortRun.medianOverheadMs
                        : 0.0);
        status |= longRun.complete ? 0 : 1;
    } else {
        std::printf("batch  (the 32767-value run is opt-in: varnel_bench batch long)\n");
    }
    std::printf("batch  process peak since the last run began (VmHWM) %ld kB, now (VmRSS) %ld kB\n",
                StatusKb("VmHWM:"), StatusKb("VmRSS:"));

    seam_registry::ResetAll();
    service.Stop();
    return status;
}
