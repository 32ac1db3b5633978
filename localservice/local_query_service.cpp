#include "local_query_service.h"

#include <httplib.h>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>

namespace varnel::local {

namespace {

constexpr const char* kSessionCookie = "VARNELSESSID";
constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";

std::string JsonEscape(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", ch);
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i)
            out += ",";
        out += "\"" + JsonEscape(members[i].first) + "\":\"" + JsonEscape(members[i].second) + "\"";
    }
    return out + "}";
}

std::string Failure(const std::string& message) {
    return JsonObject({{"RESULT", "0"}, {"MESSAGE", message}});
}

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool LuhnValid(const std::string& digits) {
    int sum = 0;
    bool twice = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it - '0';
        if (twice) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

struct CardBin {
    const char* prefix;
    const char* bank;
    const char* type;
    const char* province;
    const char* city;
};
constexpr CardBin kCardBins[] = {
    {"622202", "中国工商银行", "借记卡", "北京", "北京"},
    {"622848", "中国农业银行", "借记卡", "上海", "上海"},
    {"621700", "中国建设银行", "借记卡", "广东", "深圳"},
    {"436742", "中国建设银行", "信用卡", "江苏", "南京"},
    {"622588", "招商银行", "信用卡", "广东", "深圳"},
    {"621661", "中国银行", "借记卡", "浙江", "杭州"},
};

struct MobilePrefix {
    const char* prefix;
    const char* isp;
    const char* province;
    const char* city;
};
constexpr MobilePrefix kMobilePrefixes[] = {
    {"1380013", "中国移动", "北京", "北京"}, {"1390000", "中国移动", "广东", "广州"},
    {"1300000", "中国联通", "上海", "上海"}, {"1860000", "中国联通", "浙江", "杭州"},
    {"1330000", "中国电信", "四川", "成都"}, {"1890000", "中国电信", "湖北", "武汉"},
    {"138", "中国移动", "江苏", "南京"},     {"139", "中国移动", "山东", "济南"},
    {"130", "中国联通", "河南", "郑州"},     {"186", "中国联通", "福建", "福州"},
    {"133", "中国电信", "湖南", "长沙"},     {"189", "中国电信", "陕西", "西安"},
};

struct Region {
    const char* code;
    const char* area;
};
constexpr Region kRegions[] = {
    {"110101", "北京市东城区"},       {"310101", "上海市黄浦区"},
    {"440305", "广东省深圳市南山区"}, {"330106", "浙江省杭州市西湖区"},
    {"510104", "四川省成都市锦江区"},
};

struct IpPlace {
    const char* address;
    const char* place;
};
constexpr IpPlace kIpPlaces[] = {
    {"8.8.8.8", "美国 Google公共DNS"},
    {"114.114.114.114", "江苏省南京市 南京信风网络科技有限公司"},
    {"223.5.5.5", "浙江省杭州市 阿里云"},
    {"127.0.0.1", "本机地址"},
};

bool IsIpv4(const std::string& text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string part =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!AllDigits(part) || part.size() > 3 || std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

// The session cookie's value from a "Cookie" header ("a=1; VARNELSESSID=...; b=2").
std::string SessionCookieValue(const std::string& cookies) {
    std::size_t start = 0;
    while (start < cookies.size()) {
        std::size_t end = cookies.find(';', start);
        if (end == std::string::npos)
            end = cookies.size();
        std::string pair = cookies.substr(start, end - start);
        const std::size_t first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? std::string() : pair.substr(first);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.compare(0, equals, kSessionCookie) == 0)
            return pair.substr(equals + 1);
        start = end + 1;
    }
    return {};
}

std::string HtmlPage(int status, const std::string& title) {
    return "<!DOCTYPE html>\n<html><head><title>" + std::to_string(status) + " " + title +
           "</title></head><body><h1>" + title + "</h1><p>服务器错误</p></body></html>\n";
}

// One accepted connection, read through a buffer (the request parser takes a byte at a time).
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(socket_t socket, int readTimeoutMs, int writeTimeoutMs)
        : socket_(socket), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

    bool HasBufferedBytes() const { return bufferStart_ < bufferEnd_; }

    bool is_readable() const override {
        return HasBufferedBytes() || WaitFor(POLLIN, readTimeoutMs_);
    }
    bool is_writable() const override { return WaitFor(POLLOUT, writeTimeoutMs_) && PeerOpen(); }

    ssize_t read(char* destination, size_t size) override {
        if (!HasBufferedBytes()) {
            if (!WaitFor(POLLIN, readTimeoutMs_))
                return -1;
            const ssize_t got = Retry([&] { return ::recv(socket_, buffer_, sizeof buffer_, 0); });
            if (got <= 0)
                return got;
            bufferStart_ = 0;
            bufferEnd_ = static_cast<size_t>(got);
        }
        const size_t taken = std::min(size, bufferEnd_ - bufferStart_);
        std::memcpy(destination, buffer_ + bufferStart_, taken);
        bufferStart_ += taken;
        return static_cast<ssize_t>(taken);
    }
    ssize_t write(const char* source, size_t size) override {
        if (!is_writable())
            return -1;
        return Retry([&] { return ::send(socket_, source, size, MSG_NOSIGNAL); });
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(::getsockname, ip, port);
    }
    socket_t socket() const override { return socket_; }

private:
    template <typename Call> static ssize_t Retry(Call call) {
        ssize_t result;
        do
            result = call();
        while (result < 0 && errno == EINTR);
        return result;
    }
    bool WaitFor(short events, int timeoutMs) const {
        pollfd watched{socket_, events, 0};
        return Retry([&] { return ::poll(&watched, 1, timeoutMs); }) > 0 &&
               (watched.revents & (events | POLLHUP | POLLERR));
    }
    // A peer that has closed shows as readable with nothing to read.
    bool PeerOpen() const {
        pollfd watched{socket_, POLLIN, 0};
        if (::poll(&watched, 1, 0) <= 0)
            return true;
        char byte;
        return ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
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

} // namespace

// httplib's own loop between kept-alive requests polls in 10 ms slices with 1 ms sleeps
// between them, so a request sent about 10 ms after the last reply (a paced batch run) waits
// up to a millisecond in the server. This one sleeps in poll until the request, the end of
// the keep-alive time or Stop, whichever comes first.
class KeptAliveServer : public httplib::Server {
public:
    KeptAliveServer() : stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~KeptAliveServer() override {
        if (stopFd_ >= 0)
            ::close(stopFd_);
    }
    // Idle connections close at once instead of at the end of their keep-alive time.
    void CloseIdleConnections() {
        if (stopFd_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
        }
    }

private:
    bool process_and_close_socket(socket_t socket) override {
        ConnectionStream stream(socket, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                                Milliseconds(write_timeout_sec_, write_timeout_usec_));
        bool served = false;
        for (size_t left = keep_alive_max_count_; left > 0 && AwaitRequest(stream); --left) {
            bool connectionClosed = false;
            served = process_request(stream, left == 1, connectionClosed, nullptr);
            if (!served || connectionClosed)
                break;
        }
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        return served;
    }

    bool AwaitRequest(const ConnectionStream& stream) const {
        if (stream.HasBufferedBytes())
            return true;
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd watched[2] = {{stream.socket(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
            const int ready = ::poll(watched, stopFd_ >= 0 ? 2 : 1, static_cast<int>(left));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready > 0)
                return watched[1].revents == 0 && watched[0].revents != 0;
        }
    }

    static int Milliseconds(time_t seconds, time_t microseconds) {
        return static_cast<int>(seconds * 1000 + (microseconds + 999) / 1000);
    }

    int stopFd_;
};

bool RecordedRequest::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return h.first == name; });
}

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& header : headers)
        if (header.first == name)
            return header.second;
    return {};
}

LocalQueryService::LocalQueryService() : server_(std::make_unique<KeptAliveServer>()) {
    accounts_[kDemoMobile] = Account{kDemoPassword, kDemoUserName, kDemoPoints};
    Route();
}

LocalQueryService::~LocalQueryService() {
    Stop();
}

bool LocalQueryService::Start(int port, const std::string& host) {
    if (running_)
        return true;
    host_ = host;
    server_->set_keep_alive_max_count(1000000);
    // Headers and body go out in separate writes; without this Nagle holds the body back
    // until the client's delayed ACK (about 40 ms per kept-alive request).
    server_->set_tcp_nodelay(true);
    // SO_REUSEADDR alone: httplib's default SO_REUSEPORT would let a second service share the
    // port silently, each answering part of the requests from its own accounts.
    server_->set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_->set_keep_alive_timeout(keepAliveSeconds_);
    if (port == 0) {
        port_ = server_->bind_to_any_port(host);
        if (port_ <= 0)
            return false;
    } else {
        if (!server_->bind_to_port(host, port))
            return false;
        port_ = port;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    listenEnded_ = ended;
    httplib::Server* server = server_.get();
    thread_ = std::thread([server, ended] {
        server->listen_after_bind();
        ended->store(true);
    });
    while (!server_->is_running() && !ended->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running_ = true;
    if (ended->load()) {
        Stop(); // listening failed at once
        return false;
    }
    return true;
}

void LocalQueryService::Stop() {
    if (!running_)
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    server_->CloseIdleConnections();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
    running_ = false;
    // A stopped httplib server cannot listen again: prepare a fresh one for a later Start.
    server_ = std::make_unique<KeptAliveServer>();
    Route();
}

bool LocalQueryService::IsRunning() const {
    return running_;
}
int LocalQueryService::Port() const {
    return port_;
}
std::string LocalQueryService::BaseUrl() const {
    return "http://" + host_ + ":" + std::to_string(port_);
}

void LocalQueryService::AddAccount(const std::string& mobile, const std::string& password,
                                   const std::string& userName, long points) {
    std::lock_guard lock(mutex_);
    accounts_[mobile] = Account{password, userName, points};
}

void LocalQueryService::SetPoints(const std::string& mobile, long points) {
    std::lock_guard lock(mutex_);
    accounts_[mobile].points = points;
}

long LocalQueryService::Points(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(mobile);
    return it == accounts_.end() ? 0 : it->second.points;
}

void LocalQueryService::ClearSessions() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

void LocalQueryService::SetFault(Fault fault, const std::string& pathPrefix, int skip, int count) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    faultPrefix_ = pathPrefix;
    faultSkip_ = skip;
    faultCount_ = count;
}

void LocalQueryService::ClearFault() {
    SetFault(Fault::None);
}

void LocalQueryService::SetSlowDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    slowDelay_ = delay;
}

void LocalQueryService::SetOversizedBytes(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    oversizedBytes_ = bytes;
}

void LocalQueryService::EnqueueReply(const std::string& path, const std::string& body, int status) {
    std::lock_guard lock(mutex_);
    queued_[path].push_back(QueuedReply{body, status});
}

void LocalQueryService::ClearQueuedReplies() {
    std::lock_guard lock(mutex_);
    queued_.clear();
}

std::vector<RecordedRequest> LocalQueryService::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> LocalQueryService::RequestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (auto& request : Requests())
        if (request.path == path)
            matching.push_back(request);
    return matching;
}

void LocalQueryService::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void LocalQueryService::InterruptibleSleep(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    stopWake_.wait_for(lock, delay, [this] { return stopping_; });
}

bool LocalQueryService::ApplyFault(const std::string& path, void* responsePointer) {
    auto& response = *static_cast<httplib::Response*>(responsePointer);
    Fault fault;
    std::chrono::milliseconds slow;
    std::size_t oversized;
    {
        std::lock_guard lock(mutex_);
        if (fault_ == Fault::None || path.rfind(faultPrefix_, 0) != 0)
            return false;
        if (faultSkip_ > 0) {
            --faultSkip_;
            return false;
        }
        if (faultCount_ == 0)
            return false;
        if (faultCount_ > 0)
            --faultCount_;
        fault = fault_;
        slow = slowDelay_;
        oversized = oversizedBytes_;
    }
    switch (fault) {
    case Fault::None:
        return false;
    case Fault::NotFound404:
        response.status = 404;
        response.set_content(HtmlPage(404, "Not Found"), kHtmlType);
        return true;
    case Fault::Error500:
        response.status = 500;
        response.set_content(HtmlPage(500, "Internal Server Error"), kHtmlType);
        return true;
    case Fault::Slow:
        InterruptibleSleep(slow);
        return false; // then the normal answer
    case Fault::DropConnection: {
        const std::string part = "{\"RESULT\":\"1\",\"ipjg\":\"";
        response.set_content_provider(
            4096, kJsonType, [part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(part.data(), part.size());
                    return true;
                }
                return false; // closes the connection with the body unfinished
            });
        return true;
    }
    case Fault::TruncatedJson:
        response.set_content("{\"RESULT\":\"1\",\"bankname\":\"中国工", kJsonType);
        return true;
    case Fault::JsonArray:
        response.set_content("[{\"RESULT\":\"1\"}]", kJsonType);
        return true;
    case Fault::Oversized:
        response.set_content_provider(
            oversized, "text/plain",
            [oversized](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                static const std::string chunk(64 * 1024, 'x');
                const std::size_t left = std::min({length, oversized - offset, chunk.size()});
                return sink.write(chunk.data(), left);
            });
        return true;
    case Fault::OversizedChunked:
        response.set_chunked_content_provider(
            "text/plain", [oversized](std::size_t offset, httplib::DataSink& sink) {
                static const std::string chunk(64 * 1024, 'x');
                if (offset >= oversized) {
                    sink.done();
                    return true;
                }
                return sink.write(chunk.data(), std::min(oversized - offset, chunk.size()));
            });
        return true;
    case Fault::Trickle:
        // Bytes keep moving, so only a limit on the whole reply ends the wait.
        response.set_chunked_content_provider(
            kJsonType, [this, slow](std::size_t offset, httplib::DataSink& sink) {
                static const std::string body = "{\"RESULT\":\"1\",\"ipjg\":\"slow\"}";
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                InterruptibleSleep(slow);
                {
                    std::lock_guard lock(mutex_);
                    if (stopping_)
                        return false;
                }
                return sink.write(body.data() + offset, 1);
            });
        return true;
    case Fault::InvalidUtf8:
        response.set_content(std::string("{\"RESULT\":\"1\",\"ipjg\":\"\xff\xfe\xc3\x28\"}"),
                             kJsonType);
        return true;
    case Fault::EmptyBody:
        response.set_content("", kTextType);
        return true;
    }
    return false;
}

std::string LocalQueryService::Lookup(const std::string& path, const std::string& value,
                                      const std::string& session) {
    std::lock_guard lock(mutex_);
    const auto sessionIt = sessions_.find(session);
    if (session.empty() || sessionIt == sessions_.end())
        return Failure("错误的用户");
    Account& account = accounts_[sessionIt->second];
    if (account.points <= 0)
        return Failure("当前用户剩余查询次数为0");

    std::string reply;
    bool found = false;
    if (path == "/pcbatch/query_bank.php") {
        if (!AllDigits(value)) {
            reply = Failure("卡号只能为数字");
        } else if (value.size() < 12 || value.size() > 19) {
            reply = Failure("输入的卡号长度在12-19位");
        } else {
            reply = Failure("银行卡识别失败");
            for (const auto& bin : kCardBins) {
                if (value.rfind(bin.prefix, 0) == 0) {
                    reply = JsonObject({{"RESULT", "1"},
                                        {"bankname", bin.bank},
                                        {"cardtype", bin.type},
                                        {"province", bin.province},
                                        {"city", bin.city},
                                        {"LUHN", LuhnValid(value) ? "通过" : "未通过"}});
                    found = true;
                    break;
                }
            }
        }
    } else if (path == "/pcbatch/query_mob.php") {
        reply = Failure("手机号码格式不正确");
        if (AllDigits(value) && value.size() == 11) {
            reply = Failure("未查询到该号码的归属地");
            for (const auto& prefix : kMobilePrefixes) {
                if (value.rfind(prefix.prefix, 0) == 0) {
                    reply = JsonObject({{"RESULT", "1"},
                                        {"ISP", prefix.isp},
                                        {"Province", prefix.province},
                                        {"City", prefix.city}});
                    found = true;
                    break;
                }
            }
        }
    } else if (path == "/pcbatch/query_uid.php") {
        reply = Failure("身份证行政区划代码不存在");
        for (const auto& region : kRegions) {
            if (value == region.code) {
                reply = JsonObject({{"RESULT", "1"}, {"areazone", region.area}});
                found = true;
                break;
            }
        }
    } else if (path == "/pcbatch/query_ip.php") {
        reply = Failure("IP地址格式不正确");
        if (IsIpv4(value)) {
            std::string place = "未知地区";
            for (const auto& ip : kIpPlaces)
                if (value == ip.address)
                    place = ip.place;
            if (value.rfind("192.168.", 0) == 0 || value.rfind("10.", 0) == 0)
                place = "局域网 对方和您在同一内部网";
            reply = JsonObject({{"RESULT", "1"}, {"ipjg", place}});
            found = true;
        }
    }
    if (found)
        --account.points;
    return reply;
}

void LocalQueryService::Route() {
    auto record = [this](const httplib::Request& request) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.path = request.path;
        recorded.body = request.body;
        for (const auto& [name, value] : request.headers)
            recorded.headers.emplace_back(name, value);
        recorded.sessionCookie = SessionCookieValue(request.get_header_value("Cookie"));
        recorded.remotePort = request.remote_port;
        recorded.receivedAt = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
        return recorded;
    };

    // Everything goes through one handler so that every request is recorded and may misbehave.
    auto handle = [this, record](const httplib::Request& request, httplib::Response& response) {
        const RecordedRequest recorded = record(request);
        const std::string& path = request.path;
        {
            std::lock_guard lock(mutex_);
            auto it = queued_.find(path);
            if (it != queued_.end() && !it->second.empty()) {
                const QueuedReply reply = it->second.front();
                it->second.pop_front();
                response.status = reply.status;
                response.set_content(reply.body, kTextType);
                return;
            }
        }
        if (ApplyFault(path, &response))
            return;

        if (path == "/pcbatch/pclogin.php" && request.method == "POST") {
            const std::string user = request.get_param_value("user");
            const std::string pass = request.get_param_value("pass");
            std::lock_guard lock(mutex_);
            const auto it = accounts_.find(user);
            if (it == accounts_.end() || it->second.password != pass) {
                response.set_content("手机号或密码错误", kTextType);
                return;
            }
            std::random_device random;
            std::ostringstream id;
            id << std::hex << random() << random() << ++sessionCounter_;
            sessions_[id.str()] = user;
            response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + id.str() +
                                                  "; path=/; HttpOnly");
            response.set_content("LoginSuccess|" + it->second.userName + "|" +
                                     std::to_string(it->second.points),
                                 kTextType);
            return;
        }
        if (path == "/pcbatch/userinfo.php") {
            std::lock_guard lock(mutex_);
            const auto it = sessions_.find(recorded.sessionCookie);
            if (recorded.sessionCookie.empty() || it == sessions_.end()) {
                response.set_content("错误的用户", kTextType);
                return;
            }
            response.set_content(std::to_string(accounts_[it->second].points), kTextType);
            return;
        }
        if (path.rfind("/pcbatch/query_", 0) == 0 && request.method == "POST") {
            const std::string field = path == "/pcbatch/query_bank.php"  ? "card"
                                      : path == "/pcbatch/query_mob.php" ? "mob"
                                      : path == "/pcbatch/query_uid.php" ? "id"
                                                                         : "ip";
            response.set_content(
                Lookup(path, request.get_param_value(field), recorded.sessionCookie), kJsonType);
            return;
        }
        if (path == "/" || path == "/pc/pc.php" || path == "/user/reg.php" ||
            path == "/user/admin_buy.php") {
            response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Varnel "
                                 "本地查询服务</title></head>"
                                 "<body><h1>Varnel 本地查询服务</h1><p>演示账号 " +
                                     std::string(kDemoMobile) + " / " + kDemoPassword +
                                     "</p></body></html>",
                                 kHtmlType);
            return;
        }
        response.status = 404;
        response.set_content(HtmlPage(404, "Not Found"), kHtmlType);
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
}

} // namespace varnel::local
