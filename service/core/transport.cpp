#include "transport.h"
#include "seam_registry.h"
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
#include <thread>

namespace varnel {

namespace {

std::mutex g_limitsMutex;
transport_seam::Limits g_limits;
std::atomic<bool> g_freshConnection{false};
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

class SystemProxyCache {
public:
    std::optional<SystemProxy> Get() {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (!read_ || now - readAt_ >= kSystemProxyLifetime) {
            proxy_ = reader_();
            readAt_ = now;
            read_ = true;
        }
        return proxy_;
    }
    void ReadWith(std::function<std::optional<SystemProxy>()> reader) {
        std::lock_guard lock(mutex_);
        reader_ = reader ? std::move(reader) : &ReadSystemProxy;
        read_ = false;
    }

private:
    std::mutex mutex_;
    std::function<std::optional<SystemProxy>()> reader_ = &ReadSystemProxy;
    bool read_ = false;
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

// Runs one request to its end; gives the body, or none when no usable body came.
std::optional<QByteArray> Perform(const Request& request) {
    std::lock_guard transferLock(g_transferMutex);
    const transport_seam::Limits limits = transport_seam::CurrentLimits();
    CURL* curl = curl_easy_init();
    if (!curl)
        return std::nullopt;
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
    ChooseProxy(curl, request.url);
    if (g_freshConnection.load()) {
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
    if (result != CURLE_OK || sink.overflow)
        return std::nullopt;
    return std::move(sink.bytes);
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

struct Arrived {
    std::optional<QByteArray> body;
    std::chrono::steady_clock::time_point at;
};

Arrived PerformTimed(const Request& request) {
    std::optional<QByteArray> body = Perform(request);
    return Arrived{std::move(body), std::chrono::steady_clock::now()};
}

std::optional<QByteArray> Transfer(const Request& request) {
    struct CountGuard {
        CountGuard() { ++g_requestsInProgress; }
        ~CountGuard() { --g_requestsInProgress; }
    } guard;

    if (!OnThreadWithEventLoop()) {
        Arrived arrived = PerformTimed(request);
        t_lastReplyArrival = arrived.at;
        return std::move(arrived.body);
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
    t_lastReplyArrival = arrived.at;
    return std::move(arrived.body);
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

bool IsRequestInProgress() {
    return g_requestsInProgress.load() > 0;
}

namespace transport_seam {
void SetLimits(const Limits& limits) {
    std::lock_guard lock(g_limitsMutex);
    g_limits = limits;
}
Limits CurrentLimits() {
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}
void SetFreshConnectionPerRequest(bool fresh) {
    g_freshConnection.store(fresh);
}
void ReadSystemProxyWith(std::function<std::optional<SystemProxy>()> reader) {
    g_systemProxy.ReadWith(std::move(reader));
}
void Reset() {
    SetLimits(Limits{});
    SetFreshConnectionPerRequest(false);
    ReadSystemProxyWith(nullptr);
}
namespace {
[[maybe_unused]] const bool kSeamRegistered = seam_registry::Register(&Reset);
}
} // namespace transport_seam

} // namespace varnel
