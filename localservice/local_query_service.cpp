// The service's life (start, stop, start again) and the settings tests change on it.
#include "local_query_service.h"

#include "connection_loop.h"
#include "routes.h"

namespace varnel::local {

LocalQueryService::LocalQueryService()
    : state_(std::make_unique<ServiceState>()), server_(std::make_unique<KeptAliveServer>()) {
    // The handlers keep a reference to *state_, so the state must exist before they are added.
    Route();
}

LocalQueryService::~LocalQueryService() {
    Stop();
}

void LocalQueryService::Route() {
    AddRoutes(*server_, *state_);
}

// Binding is done on the calling thread, so a port already taken shows as false before any thread
// exists. While running, a second call returns true and ignores its arguments.
bool LocalQueryService::Start(int port, const std::string& host) {
    if (running_)
        return true;
    host_ = host;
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
    // Stop leaves the waits of slow replies interrupted; without this they would still end at once
    // after a restart.
    state_->faults.Resume();
    // The thread gets its own share of the flag and a plain pointer to the server, which stays
    // valid because Stop joins the thread before replacing server_.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    listenEnded_ = ended;
    httplib::Server* server = server_.get();
    thread_ = std::thread([server, ended] {
        server->listen_after_bind();
        ended->store(true);
    });
    // Either outcome ends the wait: the flag is set once listen_after_bind returns, so a listen
    // that fails at once does not leave this loop spinning.
    while (!server_->is_running() && !ended->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Set before the check because Stop does nothing while running_ is false, and the finished
    // thread still has to be joined.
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
    // Comes before the join: a handler asleep in a slow reply would otherwise hold it up for the
    // rest of the delay.
    state_->faults.Interrupt();
    server_->CloseIdleConnections();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
    running_ = false;
    // A stopped httplib server cannot listen again: prepare a fresh one for a later Start.
    server_ = std::make_unique<KeptAliveServer>();
    // The new server starts without handlers; routing it to the same state_ keeps accounts,
    // sessions and recorded requests across a restart.
    Route();
}

void LocalQueryService::RefuseConnections() {
    Stop();
}

bool LocalQueryService::AcceptConnections() {
    if (running_)
        return true;
    // The port may be held a moment by the connections just closed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // With 100 tries, 20 ms apart, this gives up after about two seconds of waiting.
        if (Start(port_, host_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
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
    state_->accounts.Add(mobile, password, userName, points);
}

void LocalQueryService::SetPoints(const std::string& mobile, long points) {
    state_->accounts.SetPoints(mobile, points);
}

long LocalQueryService::Points(const std::string& mobile) const {
    return state_->accounts.Points(mobile);
}

void LocalQueryService::ClearSessions() {
    state_->accounts.ClearSessions();
}

void LocalQueryService::SetFault(Fault fault, const std::string& pathPrefix, int skip, int count) {
    state_->faults.Set(fault, pathPrefix, skip, count);
}

void LocalQueryService::ClearFault() {
    SetFault(Fault::None);
}

void LocalQueryService::SetSlowDelay(std::chrono::milliseconds delay) {
    state_->faults.SetSlowDelay(delay);
}

void LocalQueryService::SetOversizedBytes(std::size_t bytes) {
    state_->faults.SetOversizedBytes(bytes);
}

void LocalQueryService::EnqueueReply(const std::string& path, const std::string& body, int status) {
    state_->queued.Enqueue(path, {body, status});
}

void LocalQueryService::ClearQueuedReplies() {
    state_->queued.Clear();
}

std::vector<RecordedRequest> LocalQueryService::Requests() const {
    return state_->log.All();
}

std::vector<RecordedRequest> LocalQueryService::RequestsTo(const std::string& path) const {
    return state_->log.To(path);
}

std::vector<RecordedRequest> LocalQueryService::LookupRequests() const {
    std::vector<RecordedRequest> lookups;
    for (RecordedRequest& request : Requests()) {
        // rfind from position 0 tests only the prefix. Requests() hands over copies, so moving
        // entries out leaves the log as it was.
        if (request.path.rfind("/pcbatch/query_", 0) == 0)
            lookups.push_back(std::move(request));
    }
    return lookups;
}

void LocalQueryService::ClearRequests() {
    state_->log.Clear();
}

} // namespace varnel::local
