/*
 * Turns each incoming request into a RecordedRequest and keeps it in a list guarded by a mutex. An
 * address in absolute form is cut down to its path first, so proxied and direct requests compare
 * alike in routing and in To. Readers get copies, which stay valid when the list grows or is
 * cleared.
 */
#include "recording.h"

#include "accounts.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace varnel::local {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // tolower is undefined for negative values, which a plain char can hold, hence the
               // casts.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// httplib takes an absolute-form target as it comes: its path is then "http://host:port/path".
void TakeTarget(const httplib::Request& request, RecordedRequest& recorded) {
    recorded.path = request.path;
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (!StartsWithIgnoringCase(request.path, scheme))
            continue;
        const std::size_t slash = request.path.find('/', scheme.size());
        recorded.path = slash == std::string::npos ? "/" : request.path.substr(slash);
        recorded.viaProxy = true;
        recorded.absoluteTarget = request.target;
        return;
    }
}

} // namespace

bool RecordedRequest::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return h.first == name; });
}

std::string RecordedRequest::Header(const std::string& name) const {
    // A header sent more than once has an entry for each; the first in the list wins.
    for (const auto& header : headers)
        if (header.first == name)
            return header.second;
    return {};
}

RecordedRequest RequestLog::Add(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    TakeTarget(request, recorded);
    recorded.body = request.body;
    for (const auto& [name, value] : request.headers)
        recorded.headers.emplace_back(name, value);
    recorded.sessionCookie = SessionCookieValue(request.get_header_value("Cookie"));
    recorded.remotePort = request.remote_port;
    recorded.receivedAt = std::chrono::steady_clock::now();
    // Only the append needs the lock. As receivedAt is taken before it, two simultaneous requests
    // may be listed in the opposite order to their times.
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
