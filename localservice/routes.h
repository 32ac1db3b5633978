#pragma once

// The service's HTTP routes: login, balance, the four lookups and the pages around them.
#include "accounts.h"
#include "faults.h"
#include "recording.h"

namespace httplib {
class Server;
}

namespace varnel::local {

// What the routes answer from and change; it outlives every server it is routed on.
struct ServiceState {
    Accounts accounts;
    FaultPlan faults;
    QueuedReplies queued;
    RequestLog log;
};

void AddRoutes(httplib::Server& server, ServiceState& state);

} // namespace varnel::local
