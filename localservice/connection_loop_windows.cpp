// The kept-alive connection loop on Winsock, woken for Stop through a loopback connection:
// Windows has no socketpair, and WSAPoll watches only sockets.
#include "connection_loop_platform.h"

#include <algorithm>
#include <climits>

namespace varnel::local::platform {

namespace {

bool WaitFor(socket_t socket, short events, int timeoutMs) {
    WSAPOLLFD watched{socket, events, 0};
    return ::WSAPoll(&watched, 1, timeoutMs) > 0 &&
           (watched.revents & (events | POLLHUP | POLLERR));
}

int Clamped(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

SOCKET NewSocket() {
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// A connected pair of loopback sockets. The accepted end must be the one connected here, not
// another program that raced to the listening port.
bool LoopbackPair(SOCKET& accepted, SOCKET& connected) {
    const SOCKET listener = NewSocket();
    if (listener == INVALID_SOCKET)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    const BOOL exclusive = TRUE;
    ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
              ::listen(listener, 1) == 0;
    connected = ok ? NewSocket() : INVALID_SOCKET;
    ok = ok && connected != INVALID_SOCKET &&
         ::connect(connected, reinterpret_cast<sockaddr*>(&address), length) == 0;
    accepted = ok ? ::accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    ::closesocket(listener);

    sockaddr_in ours{};
    sockaddr_in theirs{};
    int oursLength = sizeof ours;
    int theirsLength = sizeof theirs;
    ok = ok && accepted != INVALID_SOCKET &&
         ::getsockname(connected, reinterpret_cast<sockaddr*>(&ours), &oursLength) == 0 &&
         ::getpeername(accepted, reinterpret_cast<sockaddr*>(&theirs), &theirsLength) == 0 &&
         SameAddress(ours, theirs);
    if (!ok) {
        if (accepted != INVALID_SOCKET)
            ::closesocket(accepted);
        if (connected != INVALID_SOCKET)
            ::closesocket(connected);
    }
    return ok;
}

} // namespace

bool WaitReadable(socket_t socket, int timeoutMs) {
    return WaitFor(socket, POLLIN, timeoutMs);
}

bool WaitWritable(socket_t socket, int timeoutMs) {
    return WaitFor(socket, POLLOUT, timeoutMs);
}

bool PeerOpen(socket_t socket) {
    WSAPOLLFD watched{socket, POLLIN, 0};
    if (::WSAPoll(&watched, 1, 0) <= 0)
        return true;
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK) > 0; // readable, so it does not block
}

ssize_t Receive(socket_t socket, char* buffer, std::size_t size) {
    return ::recv(socket, buffer, Clamped(size), 0);
}

ssize_t Send(socket_t socket, const char* data, std::size_t size) {
    return ::send(socket, data, Clamped(size), 0);
}

void ShutdownAndClose(socket_t socket) {
    ::shutdown(socket, SD_BOTH);
    ::closesocket(socket);
}

void SetListenOptions(socket_t socket) {
    // Not SO_REUSEADDR: on Windows it lets a second socket take over a port in use.
    const BOOL yes = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                 sizeof yes);
}

StopSignal::StopSignal() {
    // Its own Winsock start: a service may be made before anything else has started Winsock.
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    if (!LoopbackPair(watched_, raised_)) {
        watched_ = raised_ = INVALID_SOCKET;
        ::WSACleanup();
    }
}

StopSignal::~StopSignal() {
    if (watched_ != INVALID_SOCKET) {
        ::closesocket(watched_);
        ::closesocket(raised_);
        ::WSACleanup();
    }
}

void StopSignal::Raise() {
    // The byte is never read, so the watched end stays readable.
    if (raised_ != INVALID_SOCKET) {
        const char byte = 1;
        ::send(raised_, &byte, 1, 0);
    }
}

StopSignal::Wake StopSignal::WaitForRequest(socket_t connection, int timeoutMs) const {
    WSAPOLLFD watched[2] = {{connection, POLLIN, 0}, {watched_, POLLIN, 0}};
    const int ready = ::WSAPoll(watched, watched_ != INVALID_SOCKET ? 2 : 1, timeoutMs);
    if (ready < 0)
        return Wake::Stop;
    if (ready == 0)
        return Wake::Again;
    return watched[1].revents == 0 && watched[0].revents != 0 ? Wake::Request : Wake::Stop;
}

} // namespace varnel::local::platform
