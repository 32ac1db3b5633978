#pragma once

// What varnel-batch needs of the terminal and the process, one file per platform:
// terminal_posix.cpp (signals, termios) and terminal_windows.cpp (the console API); the
// counting of interrupts and the abandon message, the same on both, in terminal_interrupt.cpp.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace varnel::terminal {

enum class Stream { Input, Output, Error };

// True when the stream is a terminal (a console on Windows).
bool IsTerminal(Stream stream);
// The width of the terminal on standard error in columns; 80 when it cannot be told.
int Columns();

// Writes text to standard output or standard error at once: UTF-8, or the console's own text
// calls on Windows.
void Write(Stream stream, const QString& text);

// How the program was asked to stop from outside.
enum class Interrupt {
    None,
    CtrlC,     // SIGINT, or Ctrl-C / Ctrl-Break in a Windows console
    Terminate, // SIGTERM, or the console window closed
};

// Catches Ctrl-C and SIGTERM (SetConsoleCtrlHandler on Windows). The first one only marks the
// program interrupted and calls onInterrupt on the thread that installed it, from its event
// loop. A second one writes the abandon message to standard error and ends the process at once
// with the first one's exit code: whatever request is under way is dropped, and every result
// line written before it is already in its closed file. Call once, with a QCoreApplication in
// place. An interrupt the program was started to ignore (nohup, a background job) stays ignored.
void InstallInterruptHandling(std::function<void()> onInterrupt);
// What a second interrupt writes before the process ends; may be replaced at any time.
void SetAbandonMessage(const QString& text);
// Which interrupt came first, if any; safe to ask at any time.
Interrupt ReceivedInterrupt();

// The exit codes of an interrupted program, as shells give them for SIGINT and SIGTERM (also on
// Windows, so scripts tell the two apart the same way). Safe in a signal handler.
inline constexpr int kExitCtrlC = 130;
inline constexpr int kExitTerminate = 143;
constexpr int ExitCodeFor(Interrupt interrupt) {
    switch (interrupt) {
    case Interrupt::None:
        return 0;
    case Interrupt::CtrlC:
        return kExitCtrlC;
    case Interrupt::Terminate:
        return kExitTerminate;
    }
    return kExitCtrlC;
}
// Windows: a console that is being closed waits for this before it ends the process.
void Finishing();

// One line from standard input without its line end (blocking, no event loop), after the
// prompt has gone to standard error. Hidden: the terminal does not echo what is typed (for a
// password); on a terminal only. Gives none at the end of input or when an interrupt came while
// waiting (ReceivedInterrupt tells which); lines longer than maxBytes are cut there.
std::optional<QByteArray> ReadInputLine(const QString& prompt, bool hidden, int maxBytes);

// All of standard input up to its end, as bytes (no text-mode translation); none when the read
// failed, an interrupt came while waiting, or more than maxBytes came (*tooLarge set then).
std::optional<QByteArray> ReadAllInput(qint64 maxBytes, bool* tooLarge);

// Collects one input line byte by byte for ReadInputLine: at most maxBytes kept, the LF ends it,
// a CR before it is dropped, nothing at all read means none.
class InputLine {
public:
    explicit InputLine(int maxBytes) : maxBytes_(maxBytes) {}
    // Takes one byte; true when it ended the line.
    bool Take(char byte) {
        readAny_ = true;
        if (byte == '\n')
            return true;
        if (line_.size() < maxBytes_)
            line_.append(byte);
        return false;
    }
    std::optional<QByteArray> Finish() {
        if (!readAny_)
            return std::nullopt;
        if (line_.endsWith('\r'))
            line_.chop(1);
        return line_;
    }

private:
    QByteArray line_;
    int maxBytes_;
    bool readAny_ = false;
};

} // namespace varnel::terminal
