#pragma once

class QCloseEvent;
class QWidget;

namespace varnel {

// The one rule for a window closed while one of its handlers waits: for a request, a message
// box, a file chooser or a pause, each of which lets the window system's close through.
//
// - During a request the close is held back: the value is paid for by then, so its line must
//   be written first. The close happens when the waiting code next asks StopAfterWait().
// - During any other wait the window closes at once (it disappears; with it the program may
//   end), and the waiting code is told to stop when its wait returns.
//
// Every wait in a window's handlers is followed by `if (closeRule_.StopAfterWait()) return;`.
class CloseDuringWait {
public:
    explicit CloseDuringWait(QWidget* window) : window_(window) {}

    // From the window's closeEvent.
    void OnCloseEvent(QCloseEvent* event);
    // Completes a close held back during a request. True once the window has been closed: the
    // caller ends without touching anything more than what it must keep.
    bool StopAfterWait();
    bool IsClosed() const { return closed_; }

private:
    QWidget* window_;
    bool closed_ = false;
    bool pending_ = false;
};

} // namespace varnel
