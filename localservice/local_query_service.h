#pragma once

// A small query service on loopback that speaks the service side of the protocol: login with a
// session cookie, point balance, and the four lookups answered from sample tables. Tests run it
// in-process; varnel-localservice runs it on its own for trying the program.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varnel::local {

class KeptAliveServer;
struct ServiceState;

inline constexpr const char* kDemoMobile = "13800138000";
inline constexpr const char* kDemoPassword = "demo1234";
inline constexpr const char* kDemoUserName = "演示用户";
inline constexpr long kDemoPoints = 1000;

struct RecordedRequest {
    std::string method;
    std::string path; // origin form ("/pcbatch/..."), also for a request that came by a proxy
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // names as sent
    std::string sessionCookie; // value of the session cookie sent, empty when none
    int remotePort = -1;       // the client's port: equal ports mean one kept-alive connection
    std::chrono::steady_clock::time_point receivedAt;
    // A client talking to a proxy names the whole address in the request line
    // ("POST http://host:port/path HTTP/1.1"). The service answers such a request itself, as
    // the proxy that forwarded it to the named host would have it answered.
    bool viaProxy = false;
    std::string absoluteTarget; // that request line's target; "" when not viaProxy

    bool HasHeader(const std::string& name) const;     // exact, case-sensitive name
    std::string Header(const std::string& name) const; // exact name; "" when absent
};

// Ways to misbehave, applied to requests whose path starts with the fault's prefix.
enum class Fault {
    None,
    NotFound404,      // 404 with an HTML page
    Error500,         // 500 with an HTML page
    Slow,             // reply after SetSlowDelay
    DropConnection,   // announce a body, send part of it, close the connection
    TruncatedJson,    // a JSON object cut short
    JsonArray,        // a JSON array instead of an object
    Oversized,        // a body of SetOversizedBytes bytes
    InvalidUtf8,      // bytes that are not UTF-8
    EmptyBody,        // 200 with no body
    OversizedChunked, // like Oversized, chunked, with no length announced
    Trickle,          // a valid object sent one byte at a time, SetSlowDelay apart
};

class LocalQueryService {
public:
    LocalQueryService();
    ~LocalQueryService();
    LocalQueryService(const LocalQueryService&) = delete;
    LocalQueryService& operator=(const LocalQueryService&) = delete;

    // Starts listening (port 0 picks a free one) and returns once requests are served.
    bool Start(int port = 0, const std::string& host = "127.0.0.1");
    void Stop();
    // How long an idle kept-alive connection stays open. Stop closes idle ones at once.
    void SetKeepAliveTimeout(int seconds) { keepAliveSeconds_ = seconds; }
    bool IsRunning() const;
    int Port() const;
    std::string BaseUrl() const; // http://host:port

    // Accounts; the demo account exists from the start.
    void AddAccount(const std::string& mobile, const std::string& password,
                    const std::string& userName, long points);
    void SetPoints(const std::string& mobile, long points);
    long Points(const std::string& mobile) const;
    // Forgets every session: later requests count as not logged in until the next login.
    void ClearSessions();

    // Misbehaviour. The fault starts after `skip` more matching requests have been served
    // normally, and lasts for `count` requests (-1: until cleared).
    void SetFault(Fault fault, const std::string& pathPrefix = "/pcbatch/", int skip = 0,
                  int count = -1);
    void ClearFault();
    void SetSlowDelay(std::chrono::milliseconds delay);
    void SetOversizedBytes(std::size_t bytes);

    // Every connection refused as a machine where nothing listens refuses it (the system's
    // own "connection refused", before any byte of a request can be sent), until
    // AcceptConnections listens on the same port again. The accounts and sessions stay.
    void RefuseConnections();
    bool AcceptConnections();

    // Fixed replies: a queued reply for a path is used once, in order, before the normal answer.
    void EnqueueReply(const std::string& path, const std::string& body, int status = 200);
    void ClearQueuedReplies();

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    // The requests to the lookup paths ("/pcbatch/query_..."), in the order they came.
    std::vector<RecordedRequest> LookupRequests() const;
    void ClearRequests();

private:
    void Route();

    // Declared first: the servers route to it, so it must outlive them.
    std::unique_ptr<ServiceState> state_;
    std::unique_ptr<KeptAliveServer> server_;
    std::thread thread_;
    std::string host_;
    int port_ = 0;
    int keepAliveSeconds_ = 1;
    bool running_ = false;
    std::shared_ptr<std::atomic<bool>> listenEnded_;
};

} // namespace varnel::local
