#pragma once

// The server's handling of kept-alive connections.
#include "connection_loop_platform.h"

#include <httplib.h>

namespace varnel::local {

// httplib's own loop between kept-alive requests polls in 10 ms slices with 1 ms sleeps
// between them, so a request sent about 10 ms after the last reply (a paced batch run) waits
// up to a millisecond in the server. This one sleeps in poll until the request, the end of
// the keep-alive time or Stop, whichever comes first.
class KeptAliveServer : public httplib::Server {
public:
    KeptAliveServer();
    // Idle connections close at once instead of at the end of their keep-alive time.
    void CloseIdleConnections() { stop_.Raise(); }

private:
    bool process_and_close_socket(socket_t socket) override;

    platform::StopSignal stop_;
};

} // namespace varnel::local
