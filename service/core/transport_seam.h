#pragma once

// Test and benchmark seams of the transport.
#include "system_proxy.h"
#include "transport.h"

#include <functional>
#include <optional>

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
// For the benchmark: when true, every request opens a fresh connection.
void SetFreshConnectionPerRequest(bool fresh);
// The next request reads the system's proxy setting again (instead of keeping the last reading
// for its lifetime), from this reader; an empty one is the system's own (ReadSystemProxy).
void ReadSystemProxyWith(std::function<std::optional<SystemProxy>()> reader);
// Default limits, connections reused, the system's own proxy setting read again.
void Reset();
} // namespace transport_seam

} // namespace varnel
