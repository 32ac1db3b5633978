#pragma once

// A batch run's course where a user looks from another window: on Windows the progress on the
// window's taskbar button (ITaskbarList3), paused while a question or message waits, the error
// state at a stop, none after the end; and a flash of the button (QApplication::alert; on
// Linux the window's urgency hint) when a run ends or stops while the window is not active.
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace varnel {

namespace platform {
class TaskbarButton;
}

class TaskbarProgress {
public:
    explicit TaskbarProgress(QWidget* window);
    ~TaskbarProgress(); // none shown
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    void Progress(int done, int total);
    void Paused(bool paused); // back to the progress when false
    void Error();
    void None();
    // Flashes the button when the window is not the active one.
    void Alert();

private:
    enum class State { None, Normal, Paused, Error };
    void SetState(State state);

    QWidget* window_;
    std::unique_ptr<platform::TaskbarButton> button_;
    State state_ = State::None;
    int done_ = -1;
    int total_ = 0;
};

} // namespace varnel
