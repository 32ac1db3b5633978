#pragma once

// Test and benchmark seams of the transport.
#include "system_proxy.h"
#include "transport.h"

#include <functional>
#include <optional>
#include <span>

namespace varnel {

namespace transport_seam {
// Limits of a request; tests shorten them to keep time-out cases quick.
struct Limits {
    long connectTimeoutMs = 15000;
    long stalledSeconds = 60;            // abort when no data moved for this long
    long wholeReplySeconds = 120;        // abort a reply that trickles in for longer than this
    long long maxBodyBytes = 16LL << 20; // a larger body counts as a failed request
};
void SetLimits(const Limits& limits);
Limits CurrentLimits();
// One row of the transport's table of curl's results: whether a request that failed with the
// code before going out is tried again, and why.
struct CurlResultRule {
    enum class Retry { Never, WhenNotSent };
    int code;
    const char* name;
    Retry retry;
    const char* reason;
};
// Every result curl can give, in the order of their codes.
std::span<const CurlResultRule> CurlResultTable();
// The curl result of this thread's last request (CURLE_OK once a reply came).
int LastCurlCode();
// For the benchmark: when true, every request opens a fresh connection.
void SetFreshConnectionPerRequest(bool fresh);
// The next request reads the system's proxy setting again (instead of keeping the last reading
// for its lifetime), from this reader; an empty one is the system's own (ReadSystemProxy).
void ReadSystemProxyWith(std::function<std::optional<SystemProxy>()> reader);
} // namespace transport_seam

} // namespace varnel
