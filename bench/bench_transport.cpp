// Time per lookup through PostBody against the in-process local service, with the kept-alive
// connection reused and with a fresh connection per request.
#include "local_query_service.h"
#include "lookup_kind.h"
#include "protocol.h"
#include "seam_registry.h"
#include "service_base_url.h"
#include "service_base_url_seam.h"
#include "transport.h"
#include "transport_seam.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// One mode's figures; a failed lookup is counted in failures, but its time still enters the other
// three.
struct Figures {
    double medianMs = 0;
    double p99Ms = 0;
    double meanMs = 0;
    int failures = 0;
};

// Sends the same lookup count times, one after another, on whichever thread calls it. count must
// be at least 1, since the median and the mean read from a non-empty list. The address and body
// are built once, outside the timing.
Figures TimeLookups(int count) {
    using Clock = std::chrono::steady_clock;
    const QString address = varnel::LookupAddress(varnel::LookupKind::ip);
    const QString body = varnel::LookupBody(varnel::LookupKind::ip, QStringLiteral("8.8.8.8"));
    std::vector<double> millis;
    millis.reserve(static_cast<std::size_t>(count));
    Figures figures;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const QString reply = varnel::PostBody(address, body, varnel::ReplyCharset());
        const auto stop = Clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        // The reply is parsed after the clock has stopped, so the figures hold the transport
        // alone. A reply that is no lookup object counts as failed, just like one that reports no
        // success.
        const auto object = varnel::ReadLookupObject(reply);
        if (!object || !varnel::IsLookupSuccess(*object))
            ++figures.failures;
    }
    std::vector<double> sorted = millis;
    std::sort(sorted.begin(), sorted.end());
    figures.medianMs = sorted[sorted.size() / 2];
    // Integer arithmetic picks the index: 1,000 lookups read index 990 and 50 read index 49. The
    // minimum keeps the index inside the list.
    figures.p99Ms = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    double sum = 0;
    for (const double ms : millis)
        sum += ms;
    figures.meanMs = sum / static_cast<double>(millis.size());
    return figures;
}

void Print(const char* label, int count, const Figures& figures) {
    std::printf("transport  %-28s %5d requests  median %.3f ms  p99 %.3f ms  mean %.3f ms  "
                "failed %d\n",
                label, count, figures.medianMs, figures.p99Ms, figures.meanMs, figures.failures);
}

} // namespace

// Arguments: [--count N] (default 1000 lookups per mode).
int BenchTransport(const QStringList& args) {
    int count = 1000;
    // A --count without a number after it is ignored and the default stays; one followed by text
    // that is not a number gives 0, raised to 1.
    const qsizetype at = args.indexOf(QStringLiteral("--count"));
    if (at >= 0 && at + 1 < args.size())
        count = std::max(1, args.at(at + 1).toInt());

    varnel::local::LocalQueryService service;
    if (!service.Start()) {
        std::fprintf(stderr, "transport: the local service did not start\n");
        return 1;
    }
    // The balance grows with the count to cover the 50 warm-up lookups and the three modes: for
    // 1,000 it is 10,100 against 3,050 lookups.
    service.SetPoints(varnel::local::kDemoMobile, 10L * count + 100);
    // Must come before the login and the lookups, whose addresses are meant to lead to the local
    // service.
    varnel::service_base_url_seam::Override(QString::fromStdString(service.BaseUrl()));

    const QString login =
        varnel::PostBody(varnel::LoginAddress(),
                         varnel::BuildLoginBody(QString::fromUtf8(varnel::local::kDemoMobile),
                                                QString::fromUtf8(varnel::local::kDemoPassword)),
                         varnel::ReplyCharset());
    if (!varnel::ReadLoginReply(login).success) {
        std::fprintf(stderr, "transport: login failed: %s\n", qUtf8Printable(login));
        return 1;
    }

    TimeLookups(50); // warm up: connection, DNS cache, worker thread
    Print("reused connection", count, TimeLookups(count));

    // The same from a plain thread, where the transfer runs in the calling thread: the
    // difference is the cost of the worker hand-off and the event-loop wake-up.
    Figures direct;
    // The join makes it valid to read direct on the next line. Meanwhile this thread is blocked,
    // so the lookups cannot lean on its event loop.
    std::thread([&] { direct = TimeLookups(count); }).join();
    Print("reused, no UI-thread hand-off", count, direct);

    // This mode comes last because the setting stays on for the lookups that follow.
    varnel::transport_seam::SetFreshConnectionPerRequest(true);
    Print("fresh connection per request", count, TimeLookups(count));

    // Clears the address override and the connection setting before the service stops, so that a
    // benchmark run next in this process starts without them.
    varnel::seam_registry::ResetAll();
    service.Stop();
    return 0;
}
