// The system's sockets on POSIX; the connection loop's stop signal is a pipe.
#include "connection_loop_platform.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace varnel::local::platform {

namespace {

template <typename Call> auto Retry(Call call) {
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

int Poll(PollEntry* entries, int count, int timeoutMs) {
    return ::poll(entries, static_cast<nfds_t>(count), timeoutMs);
}

bool Interrupted() {
    return errno == EINTR;
}

bool StartSockets() {
    return true;
}

socket_t NewSocket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

ssize_t PeekByte(socket_t socket) {
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
}

ssize_t Receive(socket_t socket, char* buffer, std::size_t size) {
    return Retry([&] { return ::recv(socket, buffer, size, 0); });
}

ssize_t Send(socket_t socket, const char* data, std::size_t size) {
    return Retry([&] { return ::send(socket, data, size, MSG_NOSIGNAL); });
}

void Shutdown(socket_t socket, bool sendingOnly) {
    ::shutdown(socket, sendingOnly ? SHUT_WR : SHUT_RDWR);
}

void Close(socket_t socket) {
    if (socket != INVALID_SOCKET)
        ::close(socket);
}

socket_t Accept(socket_t listener) {
    return Retry([&] { return ::accept(listener, nullptr, nullptr); });
}

void SetListenOptions(socket_t socket) {
    // SO_REUSEADDR alone: httplib's default SO_REUSEPORT would let a second service share the
    // port silently, each answering part of the requests from its own accounts.
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

StopSignal::StopSignal() {
    int ends[2];
    if (::pipe(ends) != 0)
        return;
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    watched_ = ends[0];
    raised_ = ends[1];
}

StopSignal::~StopSignal() {
    if (watched_ != INVALID_SOCKET) {
        ::close(watched_);
        ::close(raised_);
    }
}

void StopSignal::Raise() {
    // The byte is never read, so the pipe stays readable.
    if (raised_ != INVALID_SOCKET) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(raised_, &byte, 1);
    }
}

} // namespace varnel::local::platform
