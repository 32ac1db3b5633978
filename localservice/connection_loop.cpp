/*
 * Serves the requests of one accepted connection in turn and closes it at the end.
 * process_and_close_socket wraps the socket in a buffered stream, then alternates between
 * AwaitRequest, which sleeps until there is something to read, and httplib's process_request,
 * which reads and answers through that stream. The stream lives as long as the connection, so
 * bytes received beyond one request are kept for the next. The stop signal is looked at only
 * between requests, so raising it does not cut off a reply being written.
 */
#include "connection_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace varnel::local {

namespace {

// One accepted connection, read through a buffer (the request parser takes a byte at a time).
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(socket_t socket, int readTimeoutMs, int writeTimeoutMs)
        : socket_(socket), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

    // Bytes here have already left the socket, so a wait on the socket alone would not notice
    // them.
    bool HasBufferedBytes() const { return bufferStart_ < bufferEnd_; }

    bool is_readable() const override {
        return HasBufferedBytes() || platform::WaitReadable(socket_, readTimeoutMs_);
    }
    bool is_writable() const override {
        return platform::WaitWritable(socket_, writeTimeoutMs_) && platform::PeerOpen(socket_);
    }

    // Refills only when the buffer is empty, so one receive of up to 4096 bytes serves many small
    // reads. A return of 0 (peer closed) or below (failure) leaves the buffer empty.
    ssize_t read(char* destination, size_t size) override {
        if (!HasBufferedBytes()) {
            if (!platform::WaitReadable(socket_, readTimeoutMs_))
                return -1;
            const ssize_t got = platform::Receive(socket_, buffer_, sizeof buffer_);
            if (got <= 0)
                return got;
            bufferStart_ = 0;
            bufferEnd_ = static_cast<size_t>(got);
        }
        // May give less than asked: with 10 bytes buffered, a read of 4 leaves 6, and a following
        // read of 8 returns those 6 without touching the socket.
        const size_t taken = std::min(size, bufferEnd_ - bufferStart_);
        std::memcpy(destination, buffer_ + bufferStart_, taken);
        bufferStart_ += taken;
        return static_cast<ssize_t>(taken);
    }
    ssize_t write(const char* source, size_t size) override {
        if (!is_writable())
            return -1;
        return platform::Send(socket_, source, size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(::getsockname, ip, port);
    }
    socket_t socket() const override { return socket_; }

private:
    // Shared by the peer and local lookups, which differ only in the system call. On failure ip
    // and port keep the caller's values.
    template <typename Query> void Address(Query query, std::string& ip, int& port) const {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (query(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        char host[NI_MAXHOST] = {};
        char service[NI_MAXSERV] = {};
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                          sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    socket_t socket_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    char buffer_[4096];
    size_t bufferStart_ = 0;
    size_t bufferEnd_ = 0;
};

// Rounds up, so a timeout below a millisecond does not become 0, which would not wait at all: 5 s
// and 1 µs give 5001.
int Milliseconds(time_t seconds, time_t microseconds) {
    return static_cast<int>(seconds * 1000 + (microseconds + 999) / 1000);
}

bool AwaitRequest(const ConnectionStream& stream, const platform::StopSignal& stop,
                  time_t keepAliveSeconds) {
    // A request sent right behind the previous one may be in the buffer already; it is served
    // without waiting, even after a stop.
    if (stream.HasBufferedBytes())
        return true;
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so waits that end early and start again do not extend the
    // keep-alive time.
    const auto end = Clock::now() + std::chrono::seconds(keepAliveSeconds);
    for (;;) {
        // Rounded up: with 0.4 ms left this waits 1 ms, where rounding down would give 0 and end
        // the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        switch (stop.WaitForRequest(stream.socket(), static_cast<int>(left))) {
        case platform::StopSignal::Wake::Request:
            return true;
        case platform::StopSignal::Wake::Stop:
            return false;
        case platform::StopSignal::Wake::Again:
            break;
        }
    }
}

} // namespace

KeptAliveServer::KeptAliveServer() {
    // High enough that a connection normally ends by idle time, a stop or the client, not by the
    // number of requests.
    set_keep_alive_max_count(1000000);
    set_socket_options(platform::SetListenOptions);
}

bool KeptAliveServer::process_and_close_socket(socket_t socket) {
    // Headers and body go out in separate writes; without this Nagle holds the body back until
    // the client's delayed ACK (about 40 ms per kept-alive request). Set here rather than on
    // the listening socket: whether accepted sockets take it over is up to the system.
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    ConnectionStream stream(socket, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                            Milliseconds(write_timeout_sec_, write_timeout_usec_));
    bool served = false;
    // The first request also goes through AwaitRequest, so a connection that sends nothing is
    // dropped after the keep-alive time and gives false.
    for (size_t left = keep_alive_max_count_;
         left > 0 && AwaitRequest(stream, stop_, keep_alive_timeout_sec_); --left) {
        bool connectionClosed = false;
        // On the last permitted request (left == 1) httplib is told to close, so the client learns
        // from the reply not to send another.
        served = process_request(stream, left == 1, connectionClosed, nullptr);
        if (!served || connectionClosed)
            break;
    }
    platform::ShutdownAndClose(socket);
    return served;
}

} // namespace varnel::local
