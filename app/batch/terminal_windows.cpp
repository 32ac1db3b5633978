/*
 * Reads and writes the terminal through Win32 calls and turns console events into interrupts. Text
 * goes out as UTF-16 to a console and as UTF-8 to a file or pipe. OnConsoleEvent, on another
 * thread, passes the interrupt to detail::Deliver, cancels a read the main thread waits in and
 * queues the callback for the event loop; the readers check ReceivedInterrupt() and give up with
 * nullopt. InstallInterruptHandling has to run on the thread that reads, and Finishing releases a
 * handler that holds a closing console open.
 */
#include "terminal.h"
#include "terminal_interrupt.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

#include <atomic>

namespace varnel::terminal {

namespace {

// Not freed here: the handler's thread may still use it while the process ends.
std::function<void()>* g_onInterrupt = nullptr;
HANDLE g_mainThread = nullptr;
HANDLE g_finished = nullptr;
// Set by a failed write to standard output; Write then drops further output, while standard error
// still gets its text.
std::atomic<bool> g_outputGone{false};

// A closing console ends the process as soon as the handler returns; this long is left for
// the line under way (Windows allows about five seconds).
constexpr DWORD kCloseWaitMs = 4500;

DWORD HandleOf(Stream stream) {
    switch (stream) {
    case Stream::Input:
        return STD_INPUT_HANDLE;
    case Stream::Output:
        return STD_OUTPUT_HANDLE;
    case Stream::Error:
        return STD_ERROR_HANDLE;
    }
    return STD_ERROR_HANDLE;
}

bool IsConsole(HANDLE handle) {
    // GetConsoleMode succeeds only for a console, so a file or a pipe gives false.
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void WriteWide(HANDLE handle, const wchar_t* text, DWORD length) {
    if (IsConsole(handle)) {
        DWORD written = 0;
        WriteConsoleW(handle, text, length, &written, nullptr);
        return;
    }
    const QByteArray bytes = QString::fromWCharArray(text, static_cast<qsizetype>(length)).toUtf8();
    DWORD written = 0;
    WriteFile(handle, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    Interrupt interrupt = Interrupt::None;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        interrupt = Interrupt::CtrlC;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        interrupt = Interrupt::Terminate;
        break;
    default:
        // FALSE hands the event on to the next handler, in the end the system's default one.
        return FALSE;
    }
    // A value means the process ends at once: the message goes straight to standard error, and no
    // destructor of the main thread runs.
    if (const std::optional<detail::Abandon> abandon = detail::Deliver(interrupt)) {
        if (const detail::AbandonText* message = abandon->message)
            WriteWide(GetStdHandle(STD_ERROR_HANDLE),
                      reinterpret_cast<const wchar_t*>(message->text.constData()),
                      static_cast<DWORD>(message->text.size()));
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(abandon->exitCode));
        return TRUE;
    }
    // A read of standard input that waits gives up, and the event loop hears of it.
    if (g_mainThread)
        CancelSynchronousIo(g_mainThread);
    // Queued, so the callback runs on the application's thread and not on this one.
    if (auto* app = QCoreApplication::instance(); app && g_onInterrupt)
        QMetaObject::invokeMethod(app, *g_onInterrupt, Qt::QueuedConnection);
    // Holds the close back until Finishing() sets the event or the wait runs out. Ctrl-C needs no
    // wait, since returning TRUE leaves the process running.
    if (interrupt == Interrupt::Terminate && g_finished)
        WaitForSingleObject(g_finished, kCloseWaitMs);
    return TRUE;
}

// Echo off while a password is typed, and back however the read ends.
class EchoOff {
public:
    // With input redirected GetConsoleMode fails, active_ stays false and the destructor changes
    // nothing.
    explicit EchoOff(bool wanted) : input_(GetStdHandle(STD_INPUT_HANDLE)) {
        if (wanted && GetConsoleMode(input_, &saved_))
            active_ = SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~EchoOff() {
        if (!active_)
            return;
        SetConsoleMode(input_, saved_);
        // The Enter that ended the input was not echoed either; without this line break the next
        // text would follow the prompt on its line.
        WriteWide(GetStdHandle(STD_ERROR_HANDLE), L"\n", 1);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool active_ = false;
};

} // namespace

bool IsTerminal(Stream stream) {
    return IsConsole(GetStdHandle(HandleOf(stream)));
}

int Columns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // The visible window, not the whole buffer. Both edges count: Left 0 and Right 119 give 120
    // columns.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

void Write(Stream stream, const QString& text) {
    if (stream == Stream::Output && g_outputGone.load())
        return;
    const HANDLE handle = GetStdHandle(HandleOf(stream));
    if (IsConsole(handle)) {
        DWORD written = 0;
        WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.utf16()),
                      static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    DWORD written = 0;
    if (!WriteFile(handle, bytes.constData(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) &&
        stream == Stream::Output)
        g_outputGone = true; // a reader that went away ends the copy, not the batch
}

void InstallInterruptHandling(std::function<void()> onInterrupt) {
    g_onInterrupt = new std::function<void()>(std::move(onInterrupt));
    // GetCurrentThread() gives a pseudo handle that means whichever thread uses it; the handler
    // needs a real one to cancel this thread's read.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_mainThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    // Manual reset: once set it stays set, so a Finishing() that comes before the handler's wait
    // still ends it.
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Registered last, so the handler finds the callback and both handles in place.
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

void Finishing() {
    if (g_finished)
        SetEvent(g_finished);
}

// Nullopt after an interrupt or a failed read; at the end of input, whatever line.Finish() makes
// of the bytes taken so far.
std::optional<QByteArray> ReadInputLine(const QString& prompt, bool hidden, int maxBytes) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Before the prompt, so an answer typed as soon as it shows is not echoed.
    const EchoOff echoOff(hidden);
    Write(Stream::Error, prompt);
    InputLine line(maxBytes);
    if (IsConsole(input)) {
        QString typed;
        for (;;) {
            if (ReceivedInterrupt() != Interrupt::None)
                return std::nullopt;
            // A long line comes in parts: 300 characters with CR LF arrive as 256 units and then
            // 46, and the loop goes on until the newline is in.
            wchar_t buffer[256];
            DWORD got = 0;
            if (!ReadConsoleW(input, buffer, 256, &got, nullptr))
                return std::nullopt;
            if (got == 0) {
                // Ctrl-C ends the read before the handler's thread has marked it.
                Sleep(100);
                if (ReceivedInterrupt() != Interrupt::None)
                    return std::nullopt;
                break;
            }
            if (ReceivedInterrupt() != Interrupt::None)
                return std::nullopt;
            typed += QString::fromWCharArray(buffer, static_cast<qsizetype>(got));
            // The buffer may hold a password, so it is wiped, as are bytes and typed below.
            SecureZeroMemory(buffer, sizeof buffer);
            if (typed.contains(u'\n'))
                break;
        }
        QByteArray bytes = typed.toUtf8();
        for (const char byte : bytes) {
            if (line.Take(byte))
                break;
        }
        bytes.fill('\0');
        typed.fill(u'\0');
    } else {
        for (;;) {
            // One byte at a time, so what follows the line stays in the pipe for the next read.
            char byte = 0;
            DWORD got = 0;
            // CancelSynchronousIo from the console handler ends a waiting read.
            if (!ReadFile(input, &byte, 1, &got, nullptr) ||
                ReceivedInterrupt() != Interrupt::None) {
                // A broken pipe means the writer closed its end: that is the end of input, not a
                // failure.
                if (ReceivedInterrupt() != Interrupt::None || GetLastError() != ERROR_BROKEN_PIPE)
                    return std::nullopt;
                break;
            }
            if (got == 0 || line.Take(byte))
                break;
        }
    }
    return line.Finish();
}

// Nullopt for an interrupt, a failed read or too much input; *tooLarge is true only for the last.
std::optional<QByteArray> ReadAllInput(qint64 maxBytes, bool* tooLarge) {
    *tooLarge = false;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return QByteArray();
    QByteArray all;
    char chunk[1 << 16];
    for (;;) {
        DWORD got = 0;
        // A console gives its typed text up to Ctrl-Z as bytes of its code page; a pipe its bytes.
        if (!ReadFile(input, chunk, sizeof chunk, &got, nullptr)) {
            if (ReceivedInterrupt() == Interrupt::None && GetLastError() == ERROR_BROKEN_PIPE)
                return all;
            return std::nullopt;
        }
        if (ReceivedInterrupt() != Interrupt::None)
            return std::nullopt;
        if (got == 0)
            return all;
        // Checked before appending, so all never grows past maxBytes; input of exactly maxBytes is
        // still accepted.
        if (all.size() + static_cast<qint64>(got) > maxBytes) {
            *tooLarge = true;
            return std::nullopt;
        }
        all.append(chunk, static_cast<qsizetype>(got));
    }
}

} // namespace varnel::terminal
