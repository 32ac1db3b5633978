/*
 * Ties the platform's awake lock to the lifetime of a KeepAwake and tells an observer about both
 * ends, whether or not a lock was granted.
 */
#include "keep_awake.h"

#include "keep_awake_platform.h"
#include "keep_awake_seam.h"
#include "seam.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace varnel {

namespace {
Seam<std::function<void(bool)>> g_observer("keep_awake");
std::atomic<bool> g_systemBusBarred{false};

void Tell(bool held) {
    if (const auto observer = g_observer.Get())
        observer(held);
}
} // namespace

KeepAwake::KeepAwake()
    : lock_(platform::TakeAwakeLock(QCoreApplication::applicationName(),
                                    QString::fromUtf16(kKeepAwakeReason))) {
    Tell(true);
}

KeepAwake::~KeepAwake() {
    // Reset by hand, because the member would otherwise be destroyed only after the observer had
    // been told.
    lock_.reset();
    Tell(false);
}

namespace keep_awake_seam {
void SetObserver(std::function<void(bool held)> observer) {
    g_observer.Set(std::move(observer));
}
void NeverSystemBus() {
    g_systemBusBarred.store(true);
}
bool SystemBusBarred() {
    return g_systemBusBarred.load();
}
} // namespace keep_awake_seam

} // namespace varnel
