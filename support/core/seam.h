#pragma once

// One piece of state a test may set: the value the program runs with unless a test says
// otherwise, put back by seam_registry::ResetAll. Made once, at namespace scope in the file that
// reads it:
//   Seam<QString> g_folder("user_data_folder");
// Reads and writes take the seam's lock, so a seam may be read from any thread.
#include "seam_registry.h"

#include <QString>

#include <mutex>
#include <utility>

namespace varnel {

template <typename T> class Seam final : public seam_registry::Entry {
public:
    explicit Seam(const char* name, T programs = T{})
        : Entry(name), programs_(programs), value_(std::move(programs)) {}

    // A copy of the value now.
    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        changed_ = true;
    }
    // Changes the value in place, under the lock: `change` gets a T& and must not use the seam.
    template <typename Change> decltype(auto) Edit(Change&& change) {
        std::lock_guard lock(mutex_);
        changed_ = true;
        return std::forward<Change>(change)(value_);
    }
    // The value itself, which later changes show through; for seams of the window thread only.
    const T& View() const { return value_; }

    void Reset() override {
        std::lock_guard lock(mutex_);
        value_ = programs_;
        changed_ = false;
    }
    bool Changed() const override {
        std::lock_guard lock(mutex_);
        return changed_;
    }

private:
    mutable std::mutex mutex_;
    const T programs_;
    T value_;
    bool changed_ = false;
};

// A folder or address a test may put in place of the program's own: the test's when one is set,
// else `programs()`, asked only then (it may ask the system).
template <typename Programs> QString OverriddenOr(const Seam<QString>& seam, Programs&& programs) {
    QString overridden = seam.Get();
    return overridden.isEmpty() ? std::forward<Programs>(programs)() : overridden;
}

} // namespace varnel
