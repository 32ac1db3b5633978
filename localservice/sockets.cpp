// The socket calls written once over each platform's few (connection_loop_platform.h).
#include "connection_loop_platform.h"

namespace varnel::local::platform {

namespace {

// Sizes the poll array and bounds count in WaitForAny; WaitForRequest needs both places, one for
// the connection and one for the stop socket.
constexpr int kMostWatches = 2;

// An interrupted wait starts again with the full timeout; a timeout and a failure both come back
// as false.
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

WaitEnd WaitForAny(Watch* watches, int count, int timeoutMs) {
    if (count < 1 || count > kMostWatches)
        return WaitEnd::Failed;
    PollEntry entries[kMostWatches] = {};
    for (int i = 0; i < count; ++i) {
        entries[i].fd = watches[i].socket;
        entries[i].events = watches[i].forWriting ? POLLOUT : POLLIN;
    }
    const int ready = Poll(entries, count, timeoutMs);
    if (ready < 0)
        return Interrupted() ? WaitEnd::Interrupted : WaitEnd::Failed;
    if (ready == 0)
        return WaitEnd::TimedOut;
    // poll reports hang-ups and errors unasked, and they count as ready, so a closed connection
    // ends the wait instead of running into the timeout. The ready fields are written only on this
    // path.
    for (int i = 0; i < count; ++i)
        watches[i].ready =
            (entries[i].revents & (entries[i].events | POLLHUP | POLLERR | POLLNVAL)) != 0;
    return WaitEnd::Ready;
}

bool WaitReadable(socket_t socket, int timeoutMs) {
    return WaitFor(socket, false, timeoutMs);
}

bool WaitWritable(socket_t socket, int timeoutMs) {
    return WaitFor(socket, true, timeoutMs);
}

bool PeerOpen(socket_t socket) {
    Watch watch{socket};
    // The zero timeout only looks. Nothing to read means a quiet peer, which counts as open;
    // readable without a byte to peek means it has gone.
    if (WaitForAny(&watch, 1, 0) != WaitEnd::Ready || !watch.ready)
        return true;
    return PeekByte(socket) > 0;
}

void SendAll(socket_t socket, const char* data, std::size_t size) {
    // Send may take only a part: of 10 bytes with 4 taken, the next round starts at data + 4 with
    // 6 left. An error ends the loop and the caller is not told.
    while (size > 0) {
        const ssize_t sent = Send(socket, data, size);
        if (sent <= 0)
            return;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

void ShutdownAndClose(socket_t socket) {
    Shutdown(socket, false);
    Close(socket);
}

void ShutdownSendingAndClose(socket_t socket) {
    Shutdown(socket, true);
    Close(socket);
}

socket_t ListenOnLoopback(int* port) {
    if (!StartSockets())
        return INVALID_SOCKET;
    const socket_t socket = NewSocket();
    if (socket == INVALID_SOCKET)
        return INVALID_SOCKET;
    SetListenOptions(socket);
    // The zeroed address asks for port 0, so the system picks a free one and getsockname writes it
    // back into address; *port is set only on success.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket, 1) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Close(socket);
        return INVALID_SOCKET;
    }
    *port = ntohs(address.sin_port);
    return socket;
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
        // A stop wins over a request when both are ready.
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
