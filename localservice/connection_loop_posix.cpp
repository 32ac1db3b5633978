// The kept-alive connection loop on POSIX sockets, woken for Stop through a pipe.
#include "connection_loop_platform.h"

#include <arpa/inet.h>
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

sockaddr_in Loopback() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

WaitEnd WaitForAny(Watch* watches, int count, int timeoutMs) {
    pollfd polled[2];
    if (count < 1 || count > 2)
        return WaitEnd::Failed;
    for (int i = 0; i < count; ++i)
        polled[i] = {watches[i].socket, static_cast<short>(watches[i].forWriting ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(polled, static_cast<nfds_t>(count), timeoutMs);
    if (ready < 0)
        return errno == EINTR ? WaitEnd::Interrupted : WaitEnd::Failed;
    if (ready == 0)
        return WaitEnd::TimedOut;
    for (int i = 0; i < count; ++i)
        watches[i].ready = (polled[i].revents & (polled[i].events | POLLHUP | POLLERR | POLLNVAL)) != 0;
    return WaitEnd::Ready;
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

void ShutdownAndClose(socket_t socket) {
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

void ShutdownSendingAndClose(socket_t socket) {
    ::shutdown(socket, SHUT_WR);
    ::close(socket);
}

void Close(socket_t socket) {
    if (socket != INVALID_SOCKET)
        ::close(socket);
}

void SetListenOptions(socket_t socket) {
    // SO_REUSEADDR alone: httplib's default SO_REUSEPORT would let a second service share the
    // port silently, each answering part of the requests from its own accounts.
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

socket_t ListenOnLoopback(int* port) {
    const socket_t socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback();
    socklen_t length = sizeof address;
    if (socket == INVALID_SOCKET)
        return INVALID_SOCKET;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket, 1) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket);
        return INVALID_SOCKET;
    }
    *port = ntohs(address.sin_port);
    return socket;
}

socket_t Accept(socket_t listener) {
    return Retry([&] { return ::accept(listener, nullptr, nullptr); });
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
