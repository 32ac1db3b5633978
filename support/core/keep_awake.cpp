#include "keep_awake.h"

#include "keep_awake_platform.h"
#include "keep_awake_seam.h"
#include "seam_registry.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace varnel {

namespace {
std::mutex g_observerMutex;
std::function<void(bool)> g_observer;
std::atomic<bool> g_systemBusBarred{false};

void Tell(bool held) {
    std::function<void(bool)> observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer)
        observer(held);
}
} // namespace

KeepAwake::KeepAwake()
    : lock_(platform::TakeAwakeLock(QCoreApplication::applicationName(),
                                    QString::fromUtf16(kKeepAwakeReason))) {
    Tell(true);
}

KeepAwake::~KeepAwake() {
    lock_.reset();
    Tell(false);
}

namespace keep_awake_seam {
void SetObserver(std::function<void(bool held)> observer) {
    std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}
void NeverSystemBus() {
    g_systemBusBarred.store(true);
}
bool SystemBusBarred() {
    return g_systemBusBarred.load();
}
namespace {
void Reset() {
    SetObserver(nullptr);
}
[[maybe_unused]] const bool kSeamRegistered = seam_registry::Register(&Reset);
} // namespace
} // namespace keep_awake_seam

} // namespace varnel
