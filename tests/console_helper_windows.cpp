// What a user does to varnel-batch.exe in a console window, done from outside for the tests:
// attaches to the console of the given process and
//   console_helper ctrl-c <pid>       presses Ctrl-C (GenerateConsoleCtrlEvent)
//   console_helper ctrl-break <pid>   presses Ctrl-Break
//   console_helper close <pid>        closes the console window
//   console_helper type <pid> <text>  types the text; "\r" in it is the Enter key
//   console_helper screen <pid>       prints what the console shows, row after row, as UTF-8
// Exit code 0 when done, 1 when not. Closing is done as the system does it: a thread of the
// process runs kernelbase's CtrlRoutine with CTRL_CLOSE_EVENT, and once it has returned (or
// after 5 s) the process is ended. Wine sends no close event of its own, and its console passes
// on Ctrl-C only (server/console.c: "should support the other events (like CTRL_BREAK)"), so
// Ctrl-Break falls back to the same route and says so on standard output.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

BOOL WINAPI IgnoreEvent(DWORD) {
    return TRUE; // this helper shares the console; the event is not for it
}

bool Attach(DWORD pid) {
    FreeConsole();
    if (!AttachConsole(pid)) {
        std::fprintf(stderr, "AttachConsole(%lu) failed: %lu\n", pid, GetLastError());
        return false;
    }
    SetConsoleCtrlHandler(&IgnoreEvent, TRUE);
    return true;
}

// CtrlRoutine's address in the other process: kernelbase may sit elsewhere there.
void* RemoteCtrlRoutine(HANDLE process) {
    const HMODULE own = GetModuleHandleW(L"kernelbase.dll");
    const auto routine = reinterpret_cast<char*>(GetProcAddress(own, "CtrlRoutine"));
    if (!own || !routine)
        return nullptr;
    HMODULE modules[512];
    DWORD needed = 0;
    if (!EnumProcessModules(process, modules, sizeof modules, &needed))
        return nullptr;
    for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512; ++i) {
        wchar_t name[MAX_PATH];
        if (GetModuleBaseNameW(process, modules[i], name, MAX_PATH) &&
            _wcsicmp(name, L"kernelbase.dll") == 0)
            return reinterpret_cast<char*>(modules[i]) + (routine - reinterpret_cast<char*>(own));
    }
    return nullptr;
}

// The system's way of telling a process of a console event.
bool DeliverAsTheSystem(DWORD pid, DWORD event, bool endAfterwards) {
    const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    if (!process)
        return false;
    void* routine = RemoteCtrlRoutine(process);
    HANDLE thread =
        routine
            ? CreateRemoteThread(process, nullptr, 0,
                                 reinterpret_cast<LPTHREAD_START_ROUTINE>(routine),
                                 reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr)
            : nullptr;
    if (!thread) {
        std::fprintf(stderr, "no thread with CtrlRoutine in %lu: %lu\n", pid, GetLastError());
        CloseHandle(process);
        return false;
    }
    if (endAfterwards) {
        WaitForSingleObject(thread, 5000);
        TerminateProcess(process, STATUS_CONTROL_C_EXIT);
    }
    CloseHandle(thread);
    CloseHandle(process);
    return true;
}

bool Type(const std::string& text) {
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'r') {
            c = '\r';
            ++i;
        }
        INPUT_RECORD keys[2] = {};
        for (int down = 0; down < 2; ++down) {
            keys[down].EventType = KEY_EVENT;
            KEY_EVENT_RECORD& key = keys[down].Event.KeyEvent;
            key.bKeyDown = down == 0;
            key.wRepeatCount = 1;
            key.wVirtualKeyCode = c == '\r' ? VK_RETURN : LOBYTE(VkKeyScanA(c));
            key.uChar.UnicodeChar = static_cast<unsigned char>(c);
        }
        DWORD written = 0;
        if (!WriteConsoleInputW(input, keys, 2, &written))
            return false;
    }
    return true;
}

bool Screen() {
    const HANDLE output =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info))
        return false;
    std::wstring shown;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(info.dwSize.X, L' ');
        DWORD got = 0;
        ReadConsoleOutputCharacterW(output, line.data(), info.dwSize.X, COORD{0, row}, &got);
        line.resize(got);
        shown += line; // rows joined as they are: a wrapped line reads on
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, shown.data(), static_cast<int>(shown.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, shown.data(), static_cast<int>(shown.size()), bytes.data(),
                        size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string what = argv[1];
    const DWORD pid = std::strtoul(argv[2], nullptr, 10);
    if (what == "close")
        return DeliverAsTheSystem(pid, CTRL_CLOSE_EVENT, true) ? 0 : 1;
    if (!Attach(pid))
        return 1;
    if (what == "ctrl-c")
        return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 1;
    if (what == "ctrl-break") {
        if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0))
            return 0;
        std::printf("GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT) failed (%lu); as the system\n",
                    GetLastError());
        return DeliverAsTheSystem(pid, CTRL_BREAK_EVENT, false) ? 0 : 1;
    }
    if (what == "type" && argc > 3)
        return Type(argv[3]) ? 0 : 1;
    if (what == "screen")
        return Screen() ? 0 : 1;
    return 2;
}
