#pragma once

#include "cli_harness.h"

#include <QProcess>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace varnel::test {

// The program with a pseudo terminal as standard input and standard error (standard output
// stays a pipe, as with `| tee`), read from the terminal's other side.
class OnTerminal {
public:
    OnTerminal() {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            master_ = slave_ = -1;
        else
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~OnTerminal() {
        for (const int fd : {master_, slave_})
            if (fd >= 0)
                ::close(fd);
    }
    bool Ok() const { return master_ >= 0; }
    void Attach(QProcess& process) const {
        const int slave = slave_;
        process.setChildProcessModifier([slave] {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDERR_FILENO);
        });
    }
    void Type(const QByteArray& keys) const {
        [[maybe_unused]] const auto written = ::write(master_, keys.constData(), keys.size());
    }
    // Everything the terminal shows until `wanted` appears (or 30 s pass).
    bool WaitFor(const QByteArray& wanted) {
        QElapsedTimer waited;
        waited.start();
        while (!shown_.contains(wanted) && waited.elapsed() < 30000) {
            char buffer[4096];
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got > 0)
                shown_.append(buffer, got);
            else
                QThread::msleep(5);
        }
        return shown_.contains(wanted);
    }
    const QByteArray& Shown() const { return shown_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QByteArray shown_;
};

} // namespace varnel::test
