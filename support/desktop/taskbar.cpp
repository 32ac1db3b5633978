/*
 * Turns a run's calls into taskbar button states and values, leaving out repeats of what was last
 * sent. The state methods go through SetState, which keeps state_ and passes a change to the
 * platform button; Progress also sends the counts. What goes out is reported to the recorder, if
 * one is set, with whether it succeeded.
 */
#include "taskbar.h"

#include "seam.h"
#include "taskbar_platform.h"
#include "taskbar_seam.h"

#include <QApplication>
#include <QWidget>

namespace varnel {

namespace {
Seam<std::function<void(const QString&, bool)>> g_recorder("taskbar");

void Record(const QString& call, bool succeeded) {
    if (const auto recorder = g_recorder.Get())
        recorder(call, succeeded);
}

// Without a button the calls succeed only where the system shows no progress anyway.
bool NoButtonNeeded() {
    return !platform::TaskbarShowsProgress();
}

QString StateName(platform::TaskbarButton::State state) {
    switch (state) {
    case platform::TaskbarButton::State::None:
        return QStringLiteral("none");
    case platform::TaskbarButton::State::Normal:
        return QStringLiteral("normal");
    case platform::TaskbarButton::State::Paused:
        return QStringLiteral("paused");
    case platform::TaskbarButton::State::Error:
        return QStringLiteral("error");
    }
    return QString();
}
} // namespace

TaskbarProgress::TaskbarProgress(QWidget* window)
    : window_(window), button_(platform::TaskbarButtonOf(window)) {}

TaskbarProgress::~TaskbarProgress() {
    // Runs while button_ still exists, as members are destroyed after this body. If the state is
    // already None, nothing is sent.
    None();
}

void TaskbarProgress::SetState(State state) {
    if (state == state_)
        return;
    state_ = state;
    // Both State enums list the same names in the same order; reordering one alone would show the
    // wrong state.
    const auto shown = static_cast<platform::TaskbarButton::State>(state);
    Record(StateName(shown), button_ ? button_->SetState(shown) : NoButtonNeeded());
}

void TaskbarProgress::Progress(int done, int total) {
    // A paused run stays paused while its value moves on.
    if (state_ == State::None || state_ == State::Error)
        SetState(State::Normal);
    if (done == done_ && total == total_)
        return;
    done_ = done;
    total_ = total;
    const bool succeeded = button_ ? button_->SetValue(done, total) : NoButtonNeeded();
    if (g_recorder.View()) // not worth a text per value otherwise
        Record(QStringLiteral("progress %1/%2").arg(done).arg(total), succeeded);
}

void TaskbarProgress::Paused(bool paused) {
    if (state_ == State::None || state_ == State::Error)
        return; // no run under way: nothing to pause
    SetState(paused ? State::Paused : State::Normal);
}

void TaskbarProgress::Error() {
    SetState(State::Error);
}

void TaskbarProgress::None() {
    SetState(State::None);
    // With done_ at -1, a new run that begins with the same 0/10 the last one sent still reaches
    // the button.
    done_ = -1;
}

void TaskbarProgress::Alert() {
    if (!window_ || window_->isActiveWindow())
        return;
    QApplication::alert(window_);
    Record(QStringLiteral("alert"), true);
}

namespace taskbar_seam {
void SetRecorder(std::function<void(const QString& call, bool succeeded)> recorder) {
    g_recorder.Set(std::move(recorder));
}
} // namespace taskbar_seam

} // namespace varnel
