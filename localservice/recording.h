#pragma once

// The record of the requests served, as tests look at them.
#include "local_query_service.h"

#include <mutex>
#include <string>
#include <vector>

namespace httplib {
struct Request;
}

namespace varnel::local {

class RequestLog {
public:
    // Records the request as it arrived, and gives the record.
    RecordedRequest Add(const httplib::Request& request);
    std::vector<RecordedRequest> All() const;
    std::vector<RecordedRequest> To(const std::string& path) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

} // namespace varnel::local
