// The kept-alive connection loop on POSIX sockets, woken for Stop through a pipe.
#include "connection_loop_platform.h"

#include <fcntl.h>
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

bool WaitFor(socket_t socket, short events, int timeoutMs) {
    pollfd watched{socket, events, 0};
    return Retry([&] { return ::poll(&watched, 1, timeoutMs); }) > 0 &&
           (watched.revents & (events | POLLHUP | POLLERR));
}

} // namespace

bool WaitReadable(socket_t socket, int timeoutMs) {
    return WaitFor(socket, POLLIN, timeoutMs);
}

bool WaitWritable(socket_t socket, int timeoutMs) {
    return WaitFor(socket, POLLOUT, timeoutMs);
}

bool PeerOpen(socket_t socket) {
    pollfd watched{socket, POLLIN, 0};
    if (::poll(&watched, 1, 0) <= 0)
        return true;
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

ssize_t Receive(socket_t socket, char* buffer, std::size_t size) {
    return Retry([&] { return ::recv(socket, buffer, size, 0); });
}

ssize_t Send(socket_t socket, const char* data, std::size_t size) {
    return Retry([&] { return ::send(socket, data, size, MSG_NOSIGNAL); });
}

void ShutdownAndClose(socket_t socket) {
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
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

StopSignal::Wake StopSignal::WaitForRequest(socket_t connection, int timeoutMs) const {
    pollfd watched[2] = {{connection, POLLIN, 0}, {watched_, POLLIN, 0}};
    const int ready = ::poll(watched, watched_ != INVALID_SOCKET ? 2 : 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? Wake::Again : Wake::Stop;
    if (ready == 0)
        return Wake::Again;
    return watched[1].revents == 0 && watched[0].revents != 0 ? Wake::Request : Wake::Stop;
}

} // namespace varnel::local::platform
