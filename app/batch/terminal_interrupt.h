#pragma once

// The counting of interrupts and the abandon message, the same on every platform. The
// platform's handler (terminal_posix.cpp, terminal_windows.cpp) only delivers each interrupt
// here and does what it is told: wake the program after the first, abandon after a later one.

#include "terminal.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel::terminal::detail {

// The abandon message in both forms a handler writes without converting.
struct AbandonText {
    QString text;    // UTF-16, for the Windows console
    QByteArray utf8; // for a POSIX descriptor or a redirected stream
};

// What a second interrupt does: write the message (when there is one) to standard error and end
// the process at once with the exit code, the first interrupt's.
struct Abandon {
    const AbandonText* message;
    int exitCode;
};

// One interrupt, delivered from a signal handler or the console's own thread: lock-free atomics
// only. The first marks the program interrupted and gives none (the handler then wakes the
// event loop); every later one gives the abandon.
std::optional<Abandon> Deliver(Interrupt interrupt);

} // namespace varnel::terminal::detail
