/*
 * Makes and drives IPv4 loopback TCP sockets through Winsock, converting between SOCKET and the
 * signed handle at each call. The two functions that create a socket start Winsock first; the
 * others work on a handle that already exists, so they need no start of their own. Ports come from
 * binding to port 0 and reading back the system's choice.
 */
#include "test_socket.h"

#include <winsock2.h>

namespace varnel::test {

namespace {
// Winsock counts its users; one more for the tests' own sockets, kept to the end.
void StartWinsock() {
    // A static local is initialised once, even with several threads, so repeated calls add no
    // further Winsock use.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

// SOCKET is unsigned: kNoSocket (-1) becomes all bits set, which is INVALID_SOCKET.
SOCKET Handle(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

sockaddr_in Loopback() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int BoundPort(SOCKET socket) {
    sockaddr_in address = Loopback();
    int length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}
} // namespace

int ClosedLoopbackPort() {
    // Without a started Winsock the socket call below would fail.
    StartWinsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback();
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int port = BoundPort(socket);
    ::closesocket(socket);
    return port;
}

SocketHandle ListenOnLoopback(int* port) {
    StartWinsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback();
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket, 1);
    *port = BoundPort(socket);
    return static_cast<SocketHandle>(socket);
}

bool WaitReadable(SocketHandle socket, int timeoutMs) {
    WSAPOLLFD waitFor{Handle(socket), POLLRDNORM, 0};
    return ::WSAPoll(&waitFor, 1, timeoutMs) > 0;
}

SocketHandle AcceptConnection(SocketHandle listener) {
    const SOCKET accepted = ::accept(Handle(listener), nullptr, nullptr);
    return accepted == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(accepted);
}

long ReceiveSome(SocketHandle socket, char* buffer, std::size_t size) {
    // SOCKET_ERROR is -1, so a failure comes out below 0. The length is an int here, so size must
    // fit in one.
    return ::recv(Handle(socket), buffer, static_cast<int>(size), 0);
}

void SendAll(SocketHandle socket, const char* data, std::size_t size) {
    while (size > 0) {
        // Winsock raises no signal for a closed peer, so no flag is needed; the error return ends
        // the loop.
        const int sent = ::send(Handle(socket), data, static_cast<int>(size), 0);
        if (sent <= 0)
            return;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

void ShutdownAndClose(SocketHandle socket) {
    ::shutdown(Handle(socket), SD_SEND);
    CloseSocket(socket);
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket)
        ::closesocket(Handle(socket));
}

} // namespace varnel::test
