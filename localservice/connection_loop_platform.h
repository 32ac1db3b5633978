#pragma once

// The system's sockets, for the kept-alive connection loop and for the tests that must see or
// send bytes no HTTP library would. A platform file (connection_loop_posix.cpp on BSD sockets,
// connection_loop_windows.cpp on Winsock) maps the system's calls and codes to these;
// sockets.cpp builds the waits on them once for both.
#include <httplib.h> // socket_t, ssize_t, INVALID_SOCKET and the system's socket headers

#include <cstddef>

#ifndef _WIN32
#include <poll.h>
#endif

namespace varnel::local::platform {

// ---- Per platform ----------------------------------------------------------------------------

// poll's entry as the system has it, and the call: above 0 how many are ready, 0 timed out,
// below 0 failed (Interrupted() tells whether a signal broke it).
#ifdef _WIN32
using PollEntry = WSAPOLLFD;
#else
using PollEntry = pollfd;
#endif
int Poll(PollEntry* entries, int count, int timeoutMs);
bool Interrupted();

// Starts the system's sockets once for the process (Winsock counts its users); false when they
// cannot be used.
bool StartSockets();
// A TCP socket over IPv4 that child processes do not inherit.
socket_t NewSocket();
// One byte looked at without taking it or waiting: above 0 there is one, 0 the peer has closed,
// below 0 none yet or an error.
ssize_t PeekByte(socket_t socket);
ssize_t Receive(socket_t socket, char* buffer, std::size_t size);
ssize_t Send(socket_t socket, const char* data, std::size_t size);
void Shutdown(socket_t socket, bool sendingOnly);
void Close(socket_t socket);
socket_t Accept(socket_t listener);
// For a listening socket: a second service on a port in use is refused instead of sharing it.
void SetListenOptions(socket_t socket);

// ---- The same on every platform (sockets.cpp) ------------------------------------------------

// Each waits at most timeoutMs; a hang-up or an error on the socket also ends the wait.
bool WaitReadable(socket_t socket, int timeoutMs);
bool WaitWritable(socket_t socket, int timeoutMs);
// A peer that has closed shows as readable with nothing to read.
bool PeerOpen(socket_t socket);
// Sends until all is gone or the connection fails.
void SendAll(socket_t socket, const char* data, std::size_t size);
// One socket a wait watches, and whether the wait found it ready: what was asked for (bytes or
// a connection to take; room to send), a hang-up or an error.
struct Watch {
    socket_t socket = INVALID_SOCKET;
    bool forWriting = false;
    bool ready = false;
};
enum class WaitEnd {
    Ready, // at least one watch is ready
    TimedOut,
    Interrupted, // by a signal: wait again
    Failed,
};
// Waits at most timeoutMs for one or two sockets.
WaitEnd WaitForAny(Watch* watches, int count, int timeoutMs);

// Both directions shut, then closed.
void ShutdownAndClose(socket_t socket);
// Only the sending side shut (the peer reads to the end), then closed.
void ShutdownSendingAndClose(socket_t socket);
// A socket listening on a free loopback port, which goes to *port; INVALID_SOCKET on failure.
socket_t ListenOnLoopback(int* port);
// A loopback port that nothing listens on (listened on once, then closed).
int ClosedLoopbackPort();

// Once raised it stays raised, so it wakes every connection that waits, now or later.
class StopSignal {
public:
    StopSignal();  // per platform
    ~StopSignal(); // per platform
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void Raise(); // per platform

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
