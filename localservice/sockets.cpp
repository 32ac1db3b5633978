// The waits on sockets, written once over each platform's WaitForAny.
#include "connection_loop_platform.h"

namespace varnel::local::platform {

namespace {

bool WaitFor(socket_t socket, bool forWriting, int timeoutMs) {
    for (;;) {
        Watch watch{socket, forWriting};
        switch (WaitForAny(&watch, 1, timeoutMs)) {
        case WaitEnd::Ready:
            return watch.ready;
        case WaitEnd::Interrupted:
            continue;
        case WaitEnd::TimedOut:
        case WaitEnd::Failed:
            return false;
        }
    }
}

} // namespace

bool WaitReadable(socket_t socket, int timeoutMs) {
    return WaitFor(socket, false, timeoutMs);
}

bool WaitWritable(socket_t socket, int timeoutMs) {
    return WaitFor(socket, true, timeoutMs);
}

bool PeerOpen(socket_t socket) {
    Watch watch{socket};
    if (WaitForAny(&watch, 1, 0) != WaitEnd::Ready || !watch.ready)
        return true;
    return PeekByte(socket) > 0;
}

void SendAll(socket_t socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = Send(socket, data, size);
        if (sent <= 0)
            return;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

int ClosedLoopbackPort() {
    int port = 0;
    Close(ListenOnLoopback(&port));
    return port;
}

StopSignal::Wake StopSignal::WaitForRequest(socket_t connection, int timeoutMs) const {
    Watch watches[2] = {{connection}, {watched_}};
    switch (WaitForAny(watches, watched_ != INVALID_SOCKET ? 2 : 1, timeoutMs)) {
    case WaitEnd::Ready:
        return !watches[1].ready && watches[0].ready ? Wake::Request : Wake::Stop;
    case WaitEnd::TimedOut:
    case WaitEnd::Interrupted:
        return Wake::Again;
    case WaitEnd::Failed:
        break;
    }
    return Wake::Stop;
}

} // namespace varnel::local::platform
