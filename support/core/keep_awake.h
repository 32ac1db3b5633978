#pragma once

// Keeps the system from going to sleep for being idle while a KeepAwake lives (the screen may
// still blank). Windows: SetThreadExecutionState for the thread that holds it. Linux: a
// systemd-logind inhibitor lock "sleep:idle" in block mode, released when its descriptor is
// closed (by the kernel too, should the program crash). Where the system offers none (no
// logind: a container, a remote desktop) it does nothing and says nothing.
#include <QString>

#include <memory>

namespace varnel {

// The reason the system shows for the lock.
inline constexpr const char16_t* kKeepAwakeReason = u"批量查询进行中";

class KeepAwake {
public:
    KeepAwake();
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // Whether the system granted the lock.
    bool Held() const { return lock_ != nullptr; }

    // What the platform gives; released by its destructor.
    class Lock {
    public:
        virtual ~Lock() = default;
    };

private:
    std::unique_ptr<Lock> lock_;
};

} // namespace varnel
