#include "terminal.h"
#include "terminal_interrupt.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace varnel::terminal {

namespace {

// The signal handler's byte wakes the event loop (through the notifier) and a waiting read.
int g_wakePipe[2] = {-1, -1};
std::atomic<bool> g_outputGone{false};

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// Only async-signal-safe work here: the delivery's atomics, write(2) and _exit.
void OnSignal(int number) {
    const int savedErrno = errno;
    const Interrupt interrupt = number == SIGTERM ? Interrupt::Terminate : Interrupt::CtrlC;
    if (const std::optional<detail::Abandon> abandon = detail::Deliver(interrupt)) {
        if (const detail::AbandonText* message = abandon->message)
            WriteAll(STDERR_FILENO, message->utf8.constData(),
                     static_cast<size_t>(message->utf8.size()));
        ::_exit(abandon->exitCode);
    }
    const char byte = 1;
    if (g_wakePipe[1] >= 0 && ::write(g_wakePipe[1], &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
    errno = savedErrno;
}

void Catch(int number) {
    struct sigaction previous {};
    if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Qt and curl retry interrupted calls themselves; restarting spares them the work.
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

int FdOf(Stream stream) {
    switch (stream) {
    case Stream::Input:
        return STDIN_FILENO;
    case Stream::Output:
        return STDOUT_FILENO;
    case Stream::Error:
        return STDERR_FILENO;
    }
    return STDERR_FILENO;
}

// The terminal's echo off while a password is typed, and back however the read ends.
class EchoOff {
public:
    explicit EchoOff(bool wanted) {
        if (!wanted || ::tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSANOW: what was typed ahead stays to be read.
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (!active_)
            return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        // The Enter that ended the line was not echoed either.
        WriteAll(STDERR_FILENO, "\n", 1);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

} // namespace

bool IsTerminal(Stream stream) {
    return ::isatty(FdOf(stream)) == 1;
}

int Columns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void Write(Stream stream, const QString& text) {
    if (stream == Stream::Output && g_outputGone.load())
        return;
    const QByteArray bytes = text.toUtf8();
    const char* data = bytes.constData();
    size_t size = static_cast<size_t>(bytes.size());
    while (size > 0) {
        const ssize_t written = ::write(FdOf(stream), data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A reader that went away (head, a closed pager) ends the copy, not the batch:
            // the result file has every line.
            if (stream == Stream::Output)
                g_outputGone = true;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void InstallInterruptHandling(std::function<void()> onInterrupt) {
    // A closed standard output must not end the process in the middle of a value.
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(g_wakePipe[0]),
                                             QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                         [onInterrupt = std::move(onInterrupt)] {
                             char drained[64];
                             while (::read(g_wakePipe[0], drained, sizeof drained) > 0) {
                             }
                             onInterrupt();
                         });
    }
    Catch(SIGINT);
    Catch(SIGTERM);
}

void Finishing() {}

std::optional<QByteArray> ReadInputLine(const QString& prompt, bool hidden, int maxBytes) {
    // Off before the prompt shows, so nothing typed after it is echoed.
    const EchoOff echoOff(hidden && IsTerminal(Stream::Input));
    Write(Stream::Error, prompt);
    InputLine line(maxBytes);
    for (;;) {
        if (ReceivedInterrupt() != Interrupt::None)
            return std::nullopt;
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
        const int ready = ::poll(watched, g_wakePipe[0] >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (watched[0].revents == 0)
            continue; // the wake pipe: the loop's test above sees the interrupt
        // One byte at a time: what follows the line stays for whoever reads next.
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return std::nullopt;
        }
        if (got == 0 || line.Take(byte))
            break;
    }
    return line.Finish();
}

std::optional<QByteArray> ReadAllInput(qint64 maxBytes, bool* tooLarge) {
    *tooLarge = false;
    QByteArray all;
    char chunk[1 << 16];
    for (;;) {
        if (ReceivedInterrupt() != Interrupt::None)
            return std::nullopt;
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return all;
        if (all.size() + got > maxBytes) {
            *tooLarge = true;
            return std::nullopt;
        }
        all.append(chunk, got);
    }
}

} // namespace varnel::terminal
