// The system's sockets on Winsock; the connection loop's stop signal is a loopback connection:
// Windows has no socketpair, and WSAPoll watches only sockets.
#include "connection_loop_platform.h"

#include <algorithm>
#include <climits>

namespace varnel::local::platform {

namespace {

int Clamped(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// A connected pair of loopback sockets. The accepted end must be the one connected here, not
// another program that raced to the listening port.
bool LoopbackPair(SOCKET& accepted, SOCKET& connected) {
    int port = 0;
    const SOCKET listener = ListenOnLoopback(&port);
    if (listener == INVALID_SOCKET)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    connected = NewSocket();
    bool ok = connected != INVALID_SOCKET &&
              ::connect(connected, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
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
        Close(accepted);
        Close(connected);
    }
    return ok;
}

} // namespace

int Poll(PollEntry* entries, int count, int timeoutMs) {
    return ::WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}

bool Interrupted() {
    return false; // no signals break a Winsock wait
}

bool StartSockets() {
    // One use more of Winsock, kept to the end of the process.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

socket_t NewSocket() {
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

ssize_t PeekByte(socket_t socket) {
    // Asked only once the socket is readable, so it does not block.
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK);
}

ssize_t Receive(socket_t socket, char* buffer, std::size_t size) {
    return ::recv(socket, buffer, Clamped(size), 0);
}

ssize_t Send(socket_t socket, const char* data, std::size_t size) {
    return ::send(socket, data, Clamped(size), 0);
}

void Shutdown(socket_t socket, bool sendingOnly) {
    ::shutdown(socket, sendingOnly ? SD_SEND : SD_BOTH);
}

void Close(socket_t socket) {
    if (socket != INVALID_SOCKET)
        ::closesocket(socket);
}

socket_t Accept(socket_t listener) {
    return ::accept(listener, nullptr, nullptr);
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

} // namespace varnel::local::platform
