#include "transport.h"
#include "seam.h"
#include "system_proxy.h"
#include "transport_seam.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace varnel {

namespace {

Seam<transport_seam::Limits> g_limits("transport.limits");
Seam<bool> g_freshConnection("transport.fresh_connection");
std::atomic<int> g_requestsInProgress{0};

// One process-wide share handle: cookies, the connection cache, DNS and TLS sessions.
class SharedSession {
public:
    SharedSession() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        if (share_) {
            curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedSession::Lock);
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedSession::Unlock);
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        }
    }
    ~SharedSession() {
        if (share_)
            curl_share_cleanup(share_);
    }
    CURLSH* handle() const { return share_; }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<SharedSession*>(user)->mutexes_[Index(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<SharedSession*>(user)->mutexes_[Index(data)].unlock();
    }
    static std::size_t Index(curl_lock_data data) {
        const auto index = static_cast<std::size_t>(data);
        return index < kLocks ? index : 0;
    }
    static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* share_ = nullptr;
    std::mutex mutexes_[kLocks];
};

SharedSession& Session() {
    static SharedSession session;
    return session;
}

struct Request {
    bool post = false;
    QByteArray url;
    QByteArray body;
};

struct BodySink {
    QByteArray bytes;
    long long limit = 0;
    bool overflow = false;
};

// Aborts a transfer on which no byte has moved, up or down, for the stalled time. (curl's own
// low-speed check averages over several seconds and so overshoots a short limit.)
struct StallWatch {
    std::chrono::steady_clock::duration limit;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    curl_off_t down = 0;
    curl_off_t up = 0;
};

int WatchProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
    auto* watch = static_cast<StallWatch*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (downNow != watch->down || upNow != watch->up) {
        watch->down = downNow;
        watch->up = upNow;
        watch->lastMove = now;
        return 0;
    }
    return now - watch->lastMove >= watch->limit ? 1 : 0;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    if (static_cast<long long>(sink->bytes.size()) + static_cast<long long>(bytes) > sink->limit) {
        sink->overflow = true;
        return 0; // aborts the transfer
    }
    sink->bytes.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// The system's proxy setting is read again after this long: a change reaches the program
// soon, and a batch does not read it for every value.
constexpr auto kSystemProxyLifetime = std::chrono::seconds(30);

// A test's reader of the proxy setting; each one given has a number of its own, so the cache
// reads again after every change, the seams' reset included (back to 0, the system's own).
struct ProxyReader {
    std::function<std::optional<SystemProxy>()> read;
    unsigned long long number = 0;
};
Seam<ProxyReader> g_proxyReader("transport.system_proxy");
std::atomic<unsigned long long> g_proxyReadersGiven{0};

class SystemProxyCache {
public:
    std::optional<SystemProxy> Get() {
        const ProxyReader reader = g_proxyReader.Get();
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (!read_ || reader.number != readerNumber_ || now - readAt_ >= kSystemProxyLifetime) {
            proxy_ = reader.read ? reader.read() : ReadSystemProxy();
            readAt_ = now;
            readerNumber_ = reader.number;
            read_ = true;
        }
        return proxy_;
    }

private:
    std::mutex mutex_;
    bool read_ = false;
    unsigned long long readerNumber_ = 0;
    std::chrono::steady_clock::time_point readAt_;
    std::optional<SystemProxy> proxy_;
};

SystemProxyCache g_systemProxy;

bool InEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The names curl takes a proxy from (for http only the lower-case one, as curl has it).
bool EnvironmentNamesProxy(const QString& scheme) {
    if (scheme == QLatin1String("https")) {
        if (InEnvironment("https_proxy") || InEnvironment("HTTPS_PROXY"))
            return true;
    } else if (InEnvironment("http_proxy")) {
        return true;
    }
    return InEnvironment("all_proxy") || InEnvironment("ALL_PROXY");
}

// Without a system setting curl reads http_proxy, https_proxy and no_proxy itself. A proxy
// named in the environment also wins over the system's setting, with the environment's
// no_proxy; otherwise the system's setting is used as a whole, bypass list included.
void ChooseProxy(CURL* curl, const QByteArray& url) {
    const std::optional<SystemProxy> system = g_systemProxy.Get();
    if (!system)
        return;
    const QUrl address(QString::fromUtf8(url));
    const QString scheme = address.scheme().toLower();
    if (EnvironmentNamesProxy(scheme))
        return;
    const std::string proxy = system->ForUrl(scheme.toStdString(), address.host().toStdString());
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str()); // "" is direct; curl copies it
    curl_easy_setopt(curl, CURLOPT_NOPROXY, system->noProxy.c_str());
}

// curl's shared connection cache must not be used by two transfers at once, so transfers from
// different threads take turns.
std::mutex g_transferMutex;

// Every result curl_easy_perform can give, and whether a request that failed with it before
// going out (NoteRequestGoingOut not called) is tried again. Only the failures of reaching the
// service are: the rest would fail the same way again, or must not be worked around (a
// certificate the program refuses). A failure after the request went out is never retried,
// whatever its code: the service may have answered it and charged for it.
using Retry = transport_seam::CurlResultRule::Retry;
constexpr transport_seam::CurlResultRule kCurlResults[] = {
    {CURLE_OK, "CURLE_OK", Retry::Never, "the reply came"},
    {CURLE_UNSUPPORTED_PROTOCOL, "CURLE_UNSUPPORTED_PROTOCOL", Retry::Never,
     "an address outside http and https (a redirect elsewhere): the same again"},
    {CURLE_FAILED_INIT, "CURLE_FAILED_INIT", Retry::Never, "curl could not start"},
    {CURLE_URL_MALFORMAT, "CURLE_URL_MALFORMAT", Retry::Never, "a bad address: the same again"},
    {CURLE_NOT_BUILT_IN, "CURLE_NOT_BUILT_IN", Retry::Never, "curl lacks a feature"},
    {CURLE_COULDNT_RESOLVE_PROXY, "CURLE_COULDNT_RESOLVE_PROXY", Retry::WhenNotSent,
     "the proxy's name not resolved: the network is down"},
    {CURLE_COULDNT_RESOLVE_HOST, "CURLE_COULDNT_RESOLVE_HOST", Retry::WhenNotSent,
     "the service's name not resolved: the network is down"},
    {CURLE_COULDNT_CONNECT, "CURLE_COULDNT_CONNECT", Retry::WhenNotSent,
     "connection refused or unreachable, to the service or the proxy"},
    {CURLE_WEIRD_SERVER_REPLY, "CURLE_WEIRD_SERVER_REPLY", Retry::Never,
     "a reply that is not HTTP: the request went out"},
    {CURLE_REMOTE_ACCESS_DENIED, "CURLE_REMOTE_ACCESS_DENIED", Retry::Never, "not HTTP"},
    {CURLE_FTP_ACCEPT_FAILED, "CURLE_FTP_ACCEPT_FAILED", Retry::Never, "FTP only"},
    {CURLE_FTP_WEIRD_PASS_REPLY, "CURLE_FTP_WEIRD_PASS_REPLY", Retry::Never, "FTP only"},
    {CURLE_FTP_ACCEPT_TIMEOUT, "CURLE_FTP_ACCEPT_TIMEOUT", Retry::Never, "FTP only"},
    {CURLE_FTP_WEIRD_PASV_REPLY, "CURLE_FTP_WEIRD_PASV_REPLY", Retry::Never, "FTP only"},
    {CURLE_FTP_WEIRD_227_FORMAT, "CURLE_FTP_WEIRD_227_FORMAT", Retry::Never, "FTP only"},
    {CURLE_FTP_CANT_GET_HOST, "CURLE_FTP_CANT_GET_HOST", Retry::Never, "FTP only"},
    {CURLE_HTTP2, "CURLE_HTTP2", Retry::Never, "HTTP/2 framing: the request may be out"},
    {CURLE_FTP_COULDNT_SET_TYPE, "CURLE_FTP_COULDNT_SET_TYPE", Retry::Never, "FTP only"},
    {CURLE_PARTIAL_FILE, "CURLE_PARTIAL_FILE", Retry::Never,
     "the reply cut off: the request went out"},
    {CURLE_FTP_COULDNT_RETR_FILE, "CURLE_FTP_COULDNT_RETR_FILE", Retry::Never, "FTP only"},
    {CURLE_OBSOLETE20, "CURLE_OBSOLETE20", Retry::Never, "not given"},
    {CURLE_QUOTE_ERROR, "CURLE_QUOTE_ERROR", Retry::Never, "FTP only"},
    {CURLE_HTTP_RETURNED_ERROR, "CURLE_HTTP_RETURNED_ERROR", Retry::Never,
     "not asked for (error pages are bodies like any other)"},
    {CURLE_WRITE_ERROR, "CURLE_WRITE_ERROR", Retry::Never,
     "the body over the limit: the request went out"},
    {CURLE_OBSOLETE24, "CURLE_OBSOLETE24", Retry::Never, "not given"},
    {CURLE_UPLOAD_FAILED, "CURLE_UPLOAD_FAILED", Retry::Never, "the request began to go out"},
    {CURLE_READ_ERROR, "CURLE_READ_ERROR", Retry::Never, "no read callback is used"},
    {CURLE_OUT_OF_MEMORY, "CURLE_OUT_OF_MEMORY", Retry::Never, "the program's own trouble"},
    {CURLE_OPERATION_TIMEDOUT, "CURLE_OPERATION_TIMEDOUT", Retry::WhenNotSent,
     "before going out: the connection (or its handshake) could not be made in time; after: "
     "no reply in time, never retried"},
    {CURLE_OBSOLETE29, "CURLE_OBSOLETE29", Retry::Never, "not given"},
    {CURLE_FTP_PORT_FAILED, "CURLE_FTP_PORT_FAILED", Retry::Never, "FTP only"},
    {CURLE_FTP_COULDNT_USE_REST, "CURLE_FTP_COULDNT_USE_REST", Retry::Never, "FTP only"},
    {CURLE_OBSOLETE32, "CURLE_OBSOLETE32", Retry::Never, "not given"},
    {CURLE_RANGE_ERROR, "CURLE_RANGE_ERROR", Retry::Never, "no range is asked for"},
    {CURLE_HTTP_POST_ERROR, "CURLE_HTTP_POST_ERROR", Retry::Never, "the program's own trouble"},
    {CURLE_SSL_CONNECT_ERROR, "CURLE_SSL_CONNECT_ERROR", Retry::WhenNotSent,
     "the TLS handshake cut off (a refused certificate has codes of its own)"},
    {CURLE_BAD_DOWNLOAD_RESUME, "CURLE_BAD_DOWNLOAD_RESUME", Retry::Never, "no resume is asked"},
    {CURLE_FILE_COULDNT_READ_FILE, "CURLE_FILE_COULDNT_READ_FILE", Retry::Never, "file: only"},
    {CURLE_LDAP_CANNOT_BIND, "CURLE_LDAP_CANNOT_BIND", Retry::Never, "LDAP only"},
    {CURLE_LDAP_SEARCH_FAILED, "CURLE_LDAP_SEARCH_FAILED", Retry::Never, "LDAP only"},
    {CURLE_OBSOLETE40, "CURLE_OBSOLETE40", Retry::Never, "not given"},
    {CURLE_FUNCTION_NOT_FOUND, "CURLE_FUNCTION_NOT_FOUND", Retry::Never, "not given"},
    {CURLE_ABORTED_BY_CALLBACK, "CURLE_ABORTED_BY_CALLBACK", Retry::WhenNotSent,
     "the stall watch: before going out, a connection or handshake that hung"},
    {CURLE_BAD_FUNCTION_ARGUMENT, "CURLE_BAD_FUNCTION_ARGUMENT", Retry::Never,
     "the program's own trouble"},
    {CURLE_OBSOLETE44, "CURLE_OBSOLETE44", Retry::Never, "not given"},
    {CURLE_INTERFACE_FAILED, "CURLE_INTERFACE_FAILED", Retry::Never, "no interface is named"},
    {CURLE_OBSOLETE46, "CURLE_OBSOLETE46", Retry::Never, "not given"},
    {CURLE_TOO_MANY_REDIRECTS, "CURLE_TOO_MANY_REDIRECTS", Retry::Never,
     "redirects answered: the request went out"},
    {CURLE_UNKNOWN_OPTION, "CURLE_UNKNOWN_OPTION", Retry::Never, "the program's own trouble"},
    {CURLE_SETOPT_OPTION_SYNTAX, "CURLE_SETOPT_OPTION_SYNTAX", Retry::Never,
     "the program's own trouble"},
    {CURLE_OBSOLETE50, "CURLE_OBSOLETE50", Retry::Never, "not given"},
    {CURLE_OBSOLETE51, "CURLE_OBSOLETE51", Retry::Never, "not given"},
    {CURLE_GOT_NOTHING, "CURLE_GOT_NOTHING", Retry::WhenNotSent,
     "before going out only the proxy's tunnel can close on it; after, the service may have "
     "taken the request"},
    {CURLE_SSL_ENGINE_NOTFOUND, "CURLE_SSL_ENGINE_NOTFOUND", Retry::Never, "TLS set-up"},
    {CURLE_SSL_ENGINE_SETFAILED, "CURLE_SSL_ENGINE_SETFAILED", Retry::Never, "TLS set-up"},
    {CURLE_SEND_ERROR, "CURLE_SEND_ERROR", Retry::WhenNotSent,
     "before going out: the handshake with the service or the proxy cut off"},
    {CURLE_RECV_ERROR, "CURLE_RECV_ERROR", Retry::WhenNotSent,
     "before going out: the handshake with the service or the proxy cut off"},
    {CURLE_OBSOLETE57, "CURLE_OBSOLETE57", Retry::Never, "not given"},
    {CURLE_SSL_CERTPROBLEM, "CURLE_SSL_CERTPROBLEM", Retry::Never, "a certificate problem"},
    {CURLE_SSL_CIPHER, "CURLE_SSL_CIPHER", Retry::Never, "TLS set-up"},
    {CURLE_PEER_FAILED_VERIFICATION, "CURLE_PEER_FAILED_VERIFICATION", Retry::Never,
     "the service's certificate refused: stops at once"},
    {CURLE_BAD_CONTENT_ENCODING, "CURLE_BAD_CONTENT_ENCODING", Retry::Never,
     "a reply came: the request went out"},
    {CURLE_OBSOLETE62, "CURLE_OBSOLETE62", Retry::Never, "not given"},
    {CURLE_FILESIZE_EXCEEDED, "CURLE_FILESIZE_EXCEEDED", Retry::Never,
     "an announced body over the limit: the request went out"},
    {CURLE_USE_SSL_FAILED, "CURLE_USE_SSL_FAILED", Retry::Never, "FTP only"},
    {CURLE_SEND_FAIL_REWIND, "CURLE_SEND_FAIL_REWIND", Retry::Never,
     "a body to send again: the request went out"},
    {CURLE_SSL_ENGINE_INITFAILED, "CURLE_SSL_ENGINE_INITFAILED", Retry::Never, "TLS set-up"},
    {CURLE_LOGIN_DENIED, "CURLE_LOGIN_DENIED", Retry::Never, "no protocol login is used"},
    {CURLE_TFTP_NOTFOUND, "CURLE_TFTP_NOTFOUND", Retry::Never, "TFTP only"},
    {CURLE_TFTP_PERM, "CURLE_TFTP_PERM", Retry::Never, "TFTP only"},
    {CURLE_REMOTE_DISK_FULL, "CURLE_REMOTE_DISK_FULL", Retry::Never, "not HTTP"},
    {CURLE_TFTP_ILLEGAL, "CURLE_TFTP_ILLEGAL", Retry::Never, "TFTP only"},
    {CURLE_TFTP_UNKNOWNID, "CURLE_TFTP_UNKNOWNID", Retry::Never, "TFTP only"},
    {CURLE_REMOTE_FILE_EXISTS, "CURLE_REMOTE_FILE_EXISTS", Retry::Never, "not HTTP"},
    {CURLE_TFTP_NOSUCHUSER, "CURLE_TFTP_NOSUCHUSER", Retry::Never, "TFTP only"},
    {CURLE_OBSOLETE75, "CURLE_OBSOLETE75", Retry::Never, "not given"},
    {CURLE_OBSOLETE76, "CURLE_OBSOLETE76", Retry::Never, "not given"},
    {CURLE_SSL_CACERT_BADFILE, "CURLE_SSL_CACERT_BADFILE", Retry::Never,
     "the CA store unreadable: certificates cannot be checked"},
    {CURLE_REMOTE_FILE_NOT_FOUND, "CURLE_REMOTE_FILE_NOT_FOUND", Retry::Never, "not HTTP"},
    {CURLE_SSH, "CURLE_SSH", Retry::Never, "SSH only"},
    {CURLE_SSL_SHUTDOWN_FAILED, "CURLE_SSL_SHUTDOWN_FAILED", Retry::Never,
     "at the close: the request went out"},
    {CURLE_AGAIN, "CURLE_AGAIN", Retry::Never, "not given by curl_easy_perform"},
    {CURLE_SSL_CRL_BADFILE, "CURLE_SSL_CRL_BADFILE", Retry::Never, "no revocation list is used"},
    {CURLE_SSL_ISSUER_ERROR, "CURLE_SSL_ISSUER_ERROR", Retry::Never,
     "the certificate's issuer refused: stops at once"},
    {CURLE_FTP_PRET_FAILED, "CURLE_FTP_PRET_FAILED", Retry::Never, "FTP only"},
    {CURLE_RTSP_CSEQ_ERROR, "CURLE_RTSP_CSEQ_ERROR", Retry::Never, "RTSP only"},
    {CURLE_RTSP_SESSION_ERROR, "CURLE_RTSP_SESSION_ERROR", Retry::Never, "RTSP only"},
    {CURLE_FTP_BAD_FILE_LIST, "CURLE_FTP_BAD_FILE_LIST", Retry::Never, "FTP only"},
    {CURLE_CHUNK_FAILED, "CURLE_CHUNK_FAILED", Retry::Never, "FTP only"},
    {CURLE_NO_CONNECTION_AVAILABLE, "CURLE_NO_CONNECTION_AVAILABLE", Retry::Never,
     "multi interface only"},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, "CURLE_SSL_PINNEDPUBKEYNOTMATCH", Retry::Never,
     "a certificate refused: stops at once"},
    {CURLE_SSL_INVALIDCERTSTATUS, "CURLE_SSL_INVALIDCERTSTATUS", Retry::Never,
     "a certificate refused: stops at once"},
    {CURLE_HTTP2_STREAM, "CURLE_HTTP2_STREAM", Retry::Never, "HTTP/2 only"},
    {CURLE_RECURSIVE_API_CALL, "CURLE_RECURSIVE_API_CALL", Retry::Never,
     "the program's own trouble"},
    {CURLE_AUTH_ERROR, "CURLE_AUTH_ERROR", Retry::Never, "no HTTP authentication is used"},
    {CURLE_HTTP3, "CURLE_HTTP3", Retry::Never, "HTTP/3 only"},
    {CURLE_QUIC_CONNECT_ERROR, "CURLE_QUIC_CONNECT_ERROR", Retry::Never, "HTTP/3 only"},
    {CURLE_PROXY, "CURLE_PROXY", Retry::WhenNotSent,
     "the proxy's handshake failed: the request never reached it"},
    {CURLE_SSL_CLIENTCERT, "CURLE_SSL_CLIENTCERT", Retry::Never,
     "the service asks for a certificate the program has not got"},
    {CURLE_UNRECOVERABLE_POLL, "CURLE_UNRECOVERABLE_POLL", Retry::Never,
     "the system's own trouble"},
};

bool RetriedWhenNotSent(CURLcode code) {
    for (const transport_seam::CurlResultRule& rule : kCurlResults) {
        if (rule.code == code)
            return rule.retry == Retry::WhenNotSent;
    }
    return false; // a code newer than the table
}

// What one request came to: the body, or none when no usable body came, and whether it may
// have reached the service.
struct Performed {
    std::optional<QByteArray> body;
    RequestOutcome outcome = RequestOutcome::Failed;
    int curlCode = CURLE_OK;
};

// Called by curl once a connection is made (or reused), TLS and proxy handshakes done, just
// before the request goes out on it: until then nothing of the request has left the program.
int NoteRequestGoingOut(void* user, char*, char*, int, int) {
    *static_cast<bool*>(user) = true;
    return CURL_PREREQFUNC_OK;
}

// Runs one request to its end.
Performed Perform(const Request& request) {
    std::lock_guard transferLock(g_transferMutex);
    const transport_seam::Limits limits = transport_seam::CurrentLimits();
    CURL* curl = curl_easy_init();
    if (!curl)
        return Performed{std::nullopt, RequestOutcome::Failed, CURLE_FAILED_INIT};
    BodySink sink;
    sink.limit = limits.maxBodyBytes;
    curl_slist* headers = nullptr;
    if (request.post) {
        // curl writes "Content-Length: <bytes>" itself from the body size. Set by hand it would
        // also go out on the GET that follows a redirect, and that server would wait for a body.
        headers = curl_slist_append(headers, "CONTENT-TYPE: application/x-www-form-urlencoded");
        headers = curl_slist_append(headers, "Expect:");
    } else {
        headers = curl_slist_append(headers, "If-Modified-Since: 0");
    }

    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_SHARE, Session().handle());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, shared store
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    // The stall watch misses a server that sends a byte now and then; the close of a window
    // waits for the reply, so an endless one would hold the program.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.wholeReplySeconds * 1000L);
    StallWatch stall{std::chrono::seconds(limits.stalledSeconds)};
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &WatchProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stall);
    // Refuses an announced oversized body before any of it is read; WriteBody catches the rest.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    bool goingOut = false;
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &NoteRequestGoingOut);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &goingOut);
    ChooseProxy(curl, request.url);
    if (g_freshConnection.Get()) {
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
    if (request.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (result == CURLE_OK && !sink.overflow)
        return Performed{std::move(sink.bytes), RequestOutcome::Replied, CURLE_OK};
    // The body limit aborts a reply that was coming: the request went out.
    const bool retried = !goingOut && !sink.overflow && RetriedWhenNotSent(result);
    return Performed{std::nullopt, retried ? RequestOutcome::NotReached : RequestOutcome::Failed,
                     result};
}

// A single worker thread carries the transfers, so the UI thread can keep painting.
class Worker {
public:
    Worker() : thread_([this] { Run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Submit(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

Worker& TheWorker() {
    Session(); // constructed first, so it outlives the worker
    static Worker worker;
    return worker;
}

bool OnThreadWithEventLoop() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

thread_local std::chrono::steady_clock::time_point t_lastReplyArrival;
thread_local RequestOutcome t_lastOutcome = RequestOutcome::Replied;
thread_local int t_lastCurlCode = CURLE_OK;

struct Arrived {
    Performed performed;
    std::chrono::steady_clock::time_point at;
};

Arrived PerformTimed(const Request& request) {
    Performed performed = Perform(request);
    return Arrived{std::move(performed), std::chrono::steady_clock::now()};
}

std::optional<QByteArray> Finish(Arrived& arrived) {
    t_lastReplyArrival = arrived.at;
    t_lastOutcome = arrived.performed.outcome;
    t_lastCurlCode = arrived.performed.curlCode;
    return std::move(arrived.performed.body);
}

std::optional<QByteArray> Transfer(const Request& request) {
    struct CountGuard {
        CountGuard() { ++g_requestsInProgress; }
        ~CountGuard() { --g_requestsInProgress; }
    } guard;

    if (!OnThreadWithEventLoop()) {
        Arrived arrived = PerformTimed(request);
        return Finish(arrived);
    }

    auto state = std::make_shared<std::promise<Arrived>>();
    auto result = state->get_future();
    QEventLoop loop;
    QPointer<QEventLoop> loopPointer(&loop);
    auto* app = QCoreApplication::instance();
    TheWorker().Submit([request, state, app, loopPointer]() {
        state->set_value(PerformTimed(request));
        QMetaObject::invokeMethod(
            app,
            [loopPointer] {
                if (loopPointer)
                    loopPointer->quit();
            },
            Qt::QueuedConnection);
    });
    // Paint and timer events go on; clicks and keys wait until the reply is in. When the
    // application is quitting, exec returns at once: then just block for the reply.
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 0)
            break;
    }
    Arrived arrived = result.get();
    return Finish(arrived);
}

QString Fetch(const Request& request, const QString& coding) {
    const auto body = Transfer(request);
    if (!body || body->isEmpty())
        return QString();
    return BytesToBstr(*body, coding);
}

} // namespace

QString GetBody(const QString& URL, const QString& Coding) {
    Request request;
    request.post = false;
    request.url = URL.toUtf8();
    return Fetch(request, Coding);
}

QString PostBody(const QString& URL, const QString& Poststr, const QString& Coding) {
    Request request;
    request.post = true;
    request.url = URL.toUtf8();
    request.body = Poststr.toLatin1(); // form bodies are ASCII: one byte per character
    return Fetch(request, Coding);
}

QString BytesToBstr(const QByteArray& strBody, const QString& CodeBase) {
    // Keep the mark through decoding and drop exactly one here, whatever the charset.
    // Stateless: a body cut inside a character ends in a replacement character instead of
    // losing its last bytes silently.
    QStringDecoder decoder(CodeBase.toLatin1().constData(),
                           QStringConverter::Flag::ConvertInitialBom |
                               QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString();
    QString text = decoder.decode(strBody);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

std::chrono::steady_clock::time_point LastReplyArrival() {
    return t_lastReplyArrival;
}

RequestOutcome LastRequestOutcome() {
    return t_lastOutcome;
}

bool IsRequestInProgress() {
    return g_requestsInProgress.load() > 0;
}

namespace transport_seam {
void SetLimits(const Limits& limits) {
    g_limits.Set(limits);
}
Limits CurrentLimits() {
    return g_limits.Get();
}
std::span<const CurlResultRule> CurlResultTable() {
    return kCurlResults;
}
int LastCurlCode() {
    return t_lastCurlCode;
}
void SetFreshConnectionPerRequest(bool fresh) {
    g_freshConnection.Set(fresh);
}
void ReadSystemProxyWith(std::function<std::optional<SystemProxy>()> reader) {
    g_proxyReader.Set(ProxyReader{std::move(reader), ++g_proxyReadersGiven});
}
} // namespace transport_seam

} // namespace varnel
