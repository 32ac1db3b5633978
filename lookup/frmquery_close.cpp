#include "frmquery.h"

#include "transport.h"

#include <QCloseEvent>

namespace varnel {

// A close asked for while a request is under way waits for its reply: the value already paid
// for gets its result line first (see CompletePendingClose).
void frmquery::closeEvent(QCloseEvent* event) {
    if (IsRequestInProgress()) {
        closePending_ = true;
        event->ignore();
        return;
    }
    closed_ = true;
    closePending_ = false;
    event->accept();
}

bool frmquery::CompletePendingClose() {
    if (closePending_ && !closed_)
        close();
    return closed_;
}

} // namespace varnel
