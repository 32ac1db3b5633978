// The command-line run: varnel-batch (its test build) as a child process over 1,000 values
// with a 10 ms delay against the local service. Its per-value overhead is the gap between two
// requests at the service less the delay and less the transport's round trip, which this
// process measures on its own in the same way (a lookup after 10 ms of idling). The same values
// through the run unit with a bare host in this process tell what the program itself adds.
// Run: varnel_bench cli
#include "batch_run.h"
#include "children_cpu.h"
#include "list_run_host.h"
#include "local_query_service.h"
#include "lookup_kind.h"
#include "module1.h"
#include "protocol.h"
#include "seam_registry.h"
#include "service_base_url_seam.h"
#include "text_files.h"
#include "transport.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace varnel;
using Clock = std::chrono::steady_clock;

constexpr int kValues = 1000;
constexpr int kDelayMs = 10;
constexpr int kRounds = 3;

// The floating-point milliseconds keep the fraction, which matters because the figures reported
// here are fractions of a millisecond.
double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes the vector by value so that sorting leaves the caller's order alone. The result is the
// element at floor(share * size), with no interpolation: 0.5 over 300 times reads index 150, the
// upper of the two middle ones, and 0.99 over 2,997 gaps reads index 2967. The clamp to size - 1
// keeps a share of 1 inside the vector.
double Quantile(std::vector<double> values, double share) {
    // Without this return, size() - 1 would wrap round to a huge unsigned number and the index
    // below would miss the vector.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

// N recorded requests give N - 1 gaps, so a full run of 1,000 values gives 999. Two requests
// received 12.3 ms apart count as 2.3 ms. The record has to be cleared before each run, or the
// pause between two runs would enter as a gap.
std::vector<double> GapsLessDelayMs(const local::LocalQueryService& service) {
    std::vector<Clock::time_point> received;
    for (const auto& request : service.LookupRequests())
        received.push_back(request.receivedAt);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < received.size(); ++i)
        gaps.push_back(Ms(received[i] - received[i - 1]) - kDelayMs);
    return gaps;
}

using bench::ChildrenCpuMs;

// Needs the base URL override and the login done first, since the lookups go out from this
// process. The median of 300 keeps a few slow wake-ups from moving the figure that is later
// subtracted from every gap median.
double RoundTripAfterIdleMs() {
    std::vector<double> times;
    for (int i = 0; i < 300; ++i) {
        // The sleep ends before the clock starts: the request meets a connection that has idled as
        // long as in a run, yet the idling itself is not counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(kDelayMs));
        const auto start = Clock::now();
        PostLookup(LookupKind::ip, QStringLiteral("10.0.0.1"));
        times.push_back(Ms(Clock::now() - start));
    }
    return Quantile(times, 0.5);
}

} // namespace

int BenchCli(const QStringList&) {
    local::LocalQueryService service;
    if (!service.Start()) {
        std::printf("cli    the local service did not start\n");
        return 1;
    }
    // The balance is far above what the benchmark needs: 300 round trips, then 1,000 values in
    // each of three child runs and three bare runs, about 6,300 lookups.
    service.SetPoints(local::kDemoMobile, 10000000);
    const QString baseUrl = QString::fromStdString(service.BaseUrl());
    // This has to come before LoginAddress() and the lookups in this process. The child process
    // does not share the override and gets the same address through --service-url.
    service_base_url_seam::Override(baseUrl);
    const QString login = PostBody(LoginAddress(),
                                   BuildLoginBody(QString::fromLatin1(local::kDemoMobile),
                                                  QString::fromLatin1(local::kDemoPassword)),
                                   ReplyCharset());
    if (!login.startsWith(QStringLiteral("LoginSuccess"))) {
        std::printf("cli    login to the local service failed\n");
        return 1;
    }
    const double roundTripMs = RoundTripAfterIdleMs();

    QTemporaryDir folder;
    const QString importPath = folder.filePath(QStringLiteral("import.txt"));
    QStringList values;
    {
        QByteArray bytes;
        for (int i = 0; i < kValues; ++i) {
            values << QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
            bytes += values.last().toLatin1() + "\r\n";
        }
        // The file object lives in this inner block, so it is flushed and closed before the child
        // process opens the path.
        QFile file(importPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::printf("cli    cannot write the import file\n");
            return 1;
        }
    }

    // Three runs of each, taken in turns, so that a slow spell of the machine falls on both.
    std::vector<double> cliGaps, bareGaps;
    // Once false it stays false, so one bad round marks the whole benchmark as incomplete.
    bool complete = true;
    double wallMs = 0;
    double childCpuMs = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Drops the requests of the login, the round-trip measurement or the round before, so that
        // the gaps below belong to this child alone.
        service.ClearRequests();
        // Read before the start and again after the wait; the difference leaves out what earlier
        // children used.
        const double cpuBefore = ChildrenCpuMs();
        QProcess program;
        program.start(QStringLiteral(VARNEL_BATCH_TESTING_PROGRAM),
                      {QStringLiteral("--service-url"), baseUrl, QStringLiteral("--kind"),
                       QStringLiteral("ip"), QStringLiteral("--delay"), QString::number(kDelayMs),
                       QStringLiteral("--mobile"), QString::fromLatin1(local::kDemoMobile),
                       QStringLiteral("--password-stdin"), importPath,
                       folder.filePath(QStringLiteral("cli%1.txt").arg(round))});
        const auto started = Clock::now();
        // The password goes through standard input, as --password-stdin asks. Closing the channel
        // afterwards sends the end of input once the pending bytes are written.
        program.write(QByteArray(local::kDemoPassword) + '\n');
        program.closeWriteChannel();
        // The delays alone take about 10 s a run, so ten minutes is a generous limit. While
        // waiting, QProcess also collects the child's output, so a full pipe cannot stall it.
        program.waitForFinished(10 * 60 * 1000);
        wallMs += Ms(Clock::now() - started) / kRounds;
        childCpuMs += ChildrenCpuMs() - cpuBefore;
        const QByteArray out = program.readAllStandardOutput();
        const std::vector<double> gaps = GapsLessDelayMs(service);
        // An exit code of 0 is not enough: the service must have seen 1,000 requests (999 gaps)
        // and the output must hold one line per value.
        complete = complete && program.exitStatus() == QProcess::NormalExit &&
                   program.exitCode() == 0 && gaps.size() == kValues - 1 &&
                   out.count('\n') == kValues;
        cliGaps.insert(cliGaps.end(), gaps.begin(), gaps.end());

        service.ClearRequests();
        test::ListRunHost bare(values, folder.filePath(QStringLiteral("bare%1.txt").arg(round)));
        // The && skips the bare run once a check has failed; such a round then adds no gaps to
        // bareGaps, and Quantile copes if none were gathered at all.
        complete = complete && RunBatch(LookupKind::ip, bare).end == RunEnd::Finished;
        const std::vector<double> unitGaps = GapsLessDelayMs(service);
        bareGaps.insert(bareGaps.end(), unitGaps.begin(), unitGaps.end());
    }

    std::vector<double> overshoot;
    for (int i = 0; i < 200; ++i) {
        const auto from = Clock::now();
        // Measures how late the wait itself returns. That lateness is part of every gap above, so
        // it helps to explain the overhead.
        DelayMsFrom(from, kDelayMs);
        overshoot.push_back(Ms(Clock::now() - from) - kDelayMs);
    }

    const double cli = Quantile(cliGaps, 0.5);
    const double unit = Quantile(bareGaps, 0.5);
    // wallMs was divided by the rounds as it was summed, while childCpuMs is a plain sum and is
    // divided here by all 3,000 values.
    std::printf("cli    varnel-batch N=%d x%d, delay %d ms: complete %s, wall %.0f ms a run (start "
                "and login included), processor time %.3f ms per value\n",
                kValues, kRounds, kDelayMs, complete ? "yes" : "NO", wallMs,
                childCpuMs / (kRounds * kValues));
    std::printf("cli    PostBody round trip after %d ms idle (this process): median %.3f ms\n",
                kDelayMs, roundTripMs);
    std::printf("cli    gap between two requests less the delay: median %.3f ms, p90 %.3f ms, "
                "p99 %.3f ms\n",
                cli, Quantile(cliGaps, 0.9), Quantile(cliGaps, 0.99));
    // A difference of two medians: a gap median of 0.300 ms and a round trip of 0.220 ms would
    // print 0.080. The goal is printed for the reader and does not affect the exit status, which
    // follows completeness alone.
    std::printf("cli    per-value overhead beyond the round trip: median %.3f ms (goal at most "
                "0.100)\n",
                cli - roundTripMs);
    std::printf("cli    the run unit alone in this process (no output, no progress): gap less the "
                "delay median %.3f ms, beyond the round trip %.3f ms\n",
                unit, unit - roundTripMs);
    std::printf("cli    what varnel-batch adds to the run unit: median %.3f ms per value\n",
                cli - unit);
    std::printf("cli    DelayMsFrom(now, %d) overshoot here: median %.3f ms (the wake-up from a "
                "%d ms sleep, in every host)\n",
                kDelayMs, Quantile(overshoot, 0.5), kDelayMs);
    seam_registry::ResetAll();
    service.Stop();
    return complete ? 0 : 1;
}
