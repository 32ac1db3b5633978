#include "recording.h"

#include "accounts.h"

#include <httplib.h>

#include <algorithm>

namespace varnel::local {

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

RecordedRequest RequestLog::Add(const httplib::Request& request) {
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
}

std::vector<RecordedRequest> RequestLog::All() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> RequestLog::To(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> matching;
    for (const auto& request : requests_)
        if (request.path == path)
            matching.push_back(request);
    return matching;
}

void RequestLog::Clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

} // namespace varnel::local
