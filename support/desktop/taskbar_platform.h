#pragma once

// The system's part of TaskbarProgress, one file per platform.
#include <memory>

class QWidget;

namespace varnel::platform {

class TaskbarButton {
public:
    enum class State { None, Normal, Paused, Error };
    virtual ~TaskbarButton() = default;
    // True when the system took the call.
    virtual bool SetState(State state) = 0;
    virtual bool SetValue(int done, int total) = 0;
};

// The window's button; none where the system shows no progress on one, or failed to give it.
std::unique_ptr<TaskbarButton> TaskbarButtonOf(QWidget* window);
// Whether the system shows a run's progress on a taskbar button (a missing one is a failure).
bool TaskbarShowsProgress();

} // namespace varnel::platform
