#pragma once

// Fault injection: which request gets which misbehaviour instead of the normal answer, and the
// fixed replies queued for a path.
#include "local_query_service.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
struct Response;
}

namespace varnel::local {

class FaultPlan {
public:
    void Set(Fault fault, const std::string& pathPrefix, int skip, int count);
    void SetSlowDelay(std::chrono::milliseconds delay);
    void SetOversizedBytes(std::size_t bytes);

    // Gives the request at `path` its misbehaviour when one is due. True when that is the whole
    // reply; false when the normal answer follows (after the wait of a slow reply).
    bool Apply(const std::string& path, httplib::Response& response);

    // Ends the waits of slow replies at once, and those begun later, until Resume.
    void Interrupt();
    void Resume();

private:
    struct Due {
        Fault fault;
        std::chrono::milliseconds slowDelay;
        std::size_t oversizedBytes;
    };
    // Counts the request against the fault's skip and count.
    std::optional<Due> Take(const std::string& path);
    void Sleep(std::chrono::milliseconds delay);
    bool Interrupted() const;

    mutable std::mutex mutex_;
    Fault fault_ = Fault::None;
    std::string prefix_;
    int skip_ = 0;
    int count_ = -1;
    std::chrono::milliseconds slowDelay_{2000};
    std::size_t oversizedBytes_ = 50u << 20;
    bool interrupted_ = false;
    std::condition_variable_any wake_;
};

class QueuedReplies {
public:
    struct Reply {
        std::string body;
        int status = 200;
    };
    void Enqueue(const std::string& path, Reply reply);
    void Clear();
    // The oldest reply queued for the path, taken off the queue.
    std::optional<Reply> Take(const std::string& path);

private:
    std::mutex mutex_;
    std::map<std::string, std::deque<Reply>> queued_;
};

} // namespace varnel::local
