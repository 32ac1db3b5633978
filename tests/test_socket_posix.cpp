/*
 * Makes and drives IPv4 loopback TCP sockets through the BSD calls, with the descriptor itself as
 * the handle. Both makers bind to port 0 and then ask the system which port it chose. A test
 * listens, waits for a connection, accepts it, exchanges bytes and closes both handles itself.
 */
#include "test_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnel::test {

namespace {
// The port stays zero, which makes bind pick a free one.
sockaddr_in Loopback() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int BoundPort(int socket) {
    sockaddr_in address = Loopback();
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}
} // namespace

int ClosedLoopbackPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback();
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int port = BoundPort(socket);
    ::close(socket);
    return port;
}

SocketHandle ListenOnLoopback(int* port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback();
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket, 1);
    *port = BoundPort(socket);
    return socket;
}

// A timeout (0) and an error (-1) both give false. A peer that closed also counts as readable, and
// the read then returns 0.
bool WaitReadable(SocketHandle socket, int timeoutMs) {
    pollfd waitFor{static_cast<int>(socket), POLLIN, 0};
    return ::poll(&waitFor, 1, timeoutMs) > 0;
}

// A failed accept returns -1, which is kNoSocket already.
SocketHandle AcceptConnection(SocketHandle listener) {
    return ::accept(static_cast<int>(listener), nullptr, nullptr);
}

long ReceiveSome(SocketHandle socket, char* buffer, std::size_t size) {
    return static_cast<long>(::recv(static_cast<int>(socket), buffer, size, 0));
}

void SendAll(SocketHandle socket, const char* data, std::size_t size) {
    while (size > 0) {
        // One send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error return, where SIGPIPE would end the test program.
        const ssize_t sent = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

void ShutdownAndClose(SocketHandle socket) {
    ::shutdown(static_cast<int>(socket), SHUT_WR);
    CloseSocket(socket);
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket)
        ::close(static_cast<int>(socket));
}

} // namespace varnel::test
