/*
 * Counts interrupts and remembers the first in lock-free atomics, which Deliver can touch inside a
 * signal handler while ReceivedInterrupt reads them elsewhere.
 */
#include "terminal_interrupt.h"

#include <atomic>
#include <deque>

namespace varnel::terminal {

namespace {

std::atomic<int> g_interrupts{0};
std::atomic<int> g_first{static_cast<int>(Interrupt::None)};
std::atomic<const detail::AbandonText*> g_abandonMessage{nullptr};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const detail::AbandonText*>::is_always_lock_free);

} // namespace

std::optional<detail::Abandon> detail::Deliver(Interrupt interrupt) {
    int none = static_cast<int>(Interrupt::None);
    // Succeeds only while g_first is None, so SIGINT followed by SIGTERM still exits with 130.
    g_first.compare_exchange_strong(none, static_cast<int>(interrupt));
    if (g_interrupts.fetch_add(1) == 0)
        return std::nullopt;
    return Abandon{g_abandonMessage.load(), ExitCodeFor(ReceivedInterrupt())};
}

void SetAbandonMessage(const QString& text) {
    // Each kept for the life of the process: a handler may be reading the one it replaces.
    static std::deque<detail::AbandonText> messages;
    // push_back on a deque leaves earlier elements in place, so pointers already published stay
    // valid.
    messages.push_back({text, text.toUtf8()});
    g_abandonMessage = &messages.back();
}

Interrupt ReceivedInterrupt() {
    return static_cast<Interrupt>(g_first.load());
}

} // namespace varnel::terminal
