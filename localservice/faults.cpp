/*
 * Makes chosen requests fail in chosen ways, and hands out replies queued in advance. FaultPlan
 * holds one fault at a time: Set arms it, Take decides under the lock whether a request is due,
 * and Apply writes the broken reply with the lock released. Some replies are produced by callbacks
 * that httplib runs after Apply has returned. Interrupt cuts short the delays until Resume is
 * called. QueuedReplies is separate, with its own lock and a first-in, first-out queue per path.
 */
#include "faults.h"

#include "replies.h"

#include <httplib.h>

#include <algorithm>

namespace varnel::local {

// Replaces the previous fault together with what was left of its counts. A negative count means no
// limit.
void FaultPlan::Set(Fault fault, const std::string& pathPrefix, int skip, int count) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    prefix_ = pathPrefix;
    skip_ = skip;
    count_ = count;
}

void FaultPlan::SetSlowDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    slowDelay_ = delay;
}

void FaultPlan::SetOversizedBytes(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    oversizedBytes_ = bytes;
}

void FaultPlan::Interrupt() {
    {
        // The flag changes under the lock, so a sleeper cannot miss it between testing the
        // condition and starting to wait. It stays set, so later sleeps also return at once.
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    wake_.notify_all();
}

void FaultPlan::Resume() {
    std::lock_guard lock(mutex_);
    interrupted_ = false;
}

void FaultPlan::Sleep(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    // Waiting releases the mutex, so other requests and Interrupt can go on meanwhile; the
    // condition keeps a spurious wake-up from ending the delay.
    wake_.wait_for(lock, delay, [this] { return interrupted_; });
}

bool FaultPlan::Interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

// Counts only requests whose path starts with the prefix; an empty prefix matches every path. With
// skip 2 and count 1, the first two matches pass, the third gets the fault and the fourth passes
// again.
std::optional<FaultPlan::Due> FaultPlan::Take(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (fault_ == Fault::None || path.rfind(prefix_, 0) != 0)
        return std::nullopt;
    if (skip_ > 0) {
        --skip_;
        return std::nullopt;
    }
    if (count_ == 0)
        return std::nullopt;
    if (count_ > 0)
        --count_;
    // A copy, so Apply can work without the lock; Sleep takes the same mutex and would deadlock if
    // it were still held.
    return Due{fault_, slowDelay_, oversizedBytes_};
}

// True means the response is filled in; false means the normal answer is still to be made.
bool FaultPlan::Apply(const std::string& path, httplib::Response& response) {
    const std::optional<Due> due = Take(path);
    if (!due)
        return false;
    // Plain values for the callbacks below to copy, since due is gone by the time they run.
    const std::chrono::milliseconds slow = due->slowDelay;
    const std::size_t oversized = due->oversizedBytes;
    switch (due->fault) {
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
        Sleep(slow);
        return false; // then the normal answer
    case Fault::DropConnection: {
        const std::string part = "{\"RESULT\":\"1\",\"ipjg\":\"";
        response.set_content_provider(
            4096, kJsonType, [part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The reply announces 4096 bytes but the first call sends only these 22; the
                // second call, at offset 22, gives up.
                if (offset == 0) {
                    sink.write(part.data(), part.size());
                    return true;
                }
                return false; // closes the connection with the body unfinished
            });
        return true;
    }
    case Fault::TruncatedJson:
        // The length sent matches this text, so the transfer succeeds and only parsing the JSON
        // fails.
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
                // Keeps the body to the announced size: for 100000 bytes, full writes are 65536
                // and then 34464.
                const std::size_t left = std::min({length, oversized - offset, chunk.size()});
                return sink.write(chunk.data(), left);
            });
        return true;
    case Fault::OversizedChunked:
        // Chunked replies announce no total length, so a client learns the size only by counting
        // what arrives.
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
                // Sent one byte per delay: 28 bytes at 100 ms each take about 2.8 s. The callback
                // uses this plan, which must therefore outlive the reply.
                static const std::string body = "{\"RESULT\":\"1\",\"ipjg\":\"slow\"}";
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                Sleep(slow);
                // Sleep does not say why it ended. Without this check an interrupted reply would
                // rush out its remaining bytes instead of breaking off.
                if (Interrupted())
                    return false;
                return sink.write(body.data() + offset, 1);
            });
        return true;
    case Fault::InvalidUtf8:
        // 0xFF and 0xFE never occur in UTF-8, and 0xC3 needs a continuation byte, which 0x28 is
        // not.
        response.set_content(std::string("{\"RESULT\":\"1\",\"ipjg\":\"\xff\xfe\xc3\x28\"}"),
                             kJsonType);
        return true;
    case Fault::EmptyBody:
        response.set_content("", kTextType);
        return true;
    }
    return false;
}

void QueuedReplies::Enqueue(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    queued_[path].push_back(std::move(reply));
}

void QueuedReplies::Clear() {
    std::lock_guard lock(mutex_);
    queued_.clear();
}

// Matches the whole path, not a prefix. A drained queue stays in the map, hence the test for empty
// as well as for missing.
std::optional<QueuedReplies::Reply> QueuedReplies::Take(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto it = queued_.find(path);
    if (it == queued_.end() || it->second.empty())
        return std::nullopt;
    Reply reply = std::move(it->second.front());
    it->second.pop_front();
    return reply;
}

} // namespace varnel::local
