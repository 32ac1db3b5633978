/*
 * Holds back a window's close while a request runs and completes it later: OnCloseEvent notes or
 * accepts the close, and StopAfterWait repeats a noted one.
 */
#include "close_during_wait.h"

#include "transport.h"

#include <QCloseEvent>
#include <QWidget>

namespace varnel {

void CloseDuringWait::OnCloseEvent(QCloseEvent* event) {
    if (IsRequestInProgress()) {
        pending_ = true;
        event->ignore();
        return;
    }
    closed_ = true;
    pending_ = false;
    event->accept();
}

bool CloseDuringWait::StopAfterWait() {
    if (pending_ && !closed_ && !IsRequestInProgress()) {
        pending_ = false;
        window_->close(); // comes back through OnCloseEvent
    }
    // Read after close(), which runs OnCloseEvent before it returns, so a close completed just now
    // is reported at once.
    return closed_;
}

} // namespace varnel
