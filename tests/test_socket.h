#pragma once

// Raw loopback TCP sockets for tests that must see or send bytes no HTTP library would. One
// file per platform (BSD sockets, Winsock).
#include <cstddef>
#include <cstdint>

namespace varnel::test {

using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// A loopback port that nothing listens on (bound once, then closed).
int ClosedLoopbackPort();
// A socket listening on a free loopback port, which goes to *port.
SocketHandle ListenOnLoopback(int* port);
// False when nothing arrived (a connection or bytes) within the time.
bool WaitReadable(SocketHandle socket, int timeoutMs);
SocketHandle AcceptConnection(SocketHandle listener);
// Bytes read, 0 at the end, below 0 on an error.
long ReceiveSome(SocketHandle socket, char* buffer, std::size_t size);
void SendAll(SocketHandle socket, const char* data, std::size_t size);
// Ends the sending side, then closes.
void ShutdownAndClose(SocketHandle socket);
void CloseSocket(SocketHandle socket);

} // namespace varnel::test
