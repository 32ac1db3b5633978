#pragma once

// What the kept-alive connection loop asks of the system's sockets; CMake picks the file that
// implements it for the platform.
#include <httplib.h> // socket_t, ssize_t and the system's socket headers

#include <cstddef>

namespace varnel::local::platform {

// Each waits at most timeoutMs; a hang-up or an error on the socket also ends the wait.
bool WaitReadable(socket_t socket, int timeoutMs);
bool WaitWritable(socket_t socket, int timeoutMs);
// A peer that has closed shows as readable with nothing to read.
bool PeerOpen(socket_t socket);
ssize_t Receive(socket_t socket, char* buffer, std::size_t size);
ssize_t Send(socket_t socket, const char* data, std::size_t size);
void ShutdownAndClose(socket_t socket);
// For the listening socket: a second service on a port in use is refused instead of sharing it.
void SetListenOptions(socket_t socket);

// Once raised it stays raised, so it wakes every connection that waits, now or later.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void Raise();

    enum class Wake {
        Request, // bytes, a hang-up or an error on the connection
        Stop,    // raised, or the wait failed
        Again,   // timed out or interrupted: wait for what is left
    };
    Wake WaitForRequest(socket_t connection, int timeoutMs) const;

private:
    // Both ends of a pipe or loopback connection; without them only the connection is watched.
    socket_t watched_ = INVALID_SOCKET;
    socket_t raised_ = INVALID_SOCKET;
};

} // namespace varnel::local::platform
