#include "start.h"
#include "start_platform.h"

#include <windows.h>

namespace varnel {

QString NoDisplayMessage() {
    return QStringLiteral("Varnel 无法启动：程序文件夹中缺少 Qt 平台插件（platforms\\qwindows.dll）"
                          "。请把压缩包完整解压后再运行 varnel.exe。");
}

namespace start_platform {
void TellCannotStart(const QString& message) {
    // A GUI program has no console: the system's own box, since Qt's cannot be shown.
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(message.utf16()), L"Varnel",
                MB_OK | MB_ICONERROR);
}
void TellInformation(const QString& line) {
    // Output redirected to a file or a pipe: the line in UTF-8 there.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const DWORD kind = out && out != INVALID_HANDLE_VALUE ? GetFileType(out) : FILE_TYPE_UNKNOWN;
    if (kind == FILE_TYPE_DISK || kind == FILE_TYPE_PIPE) {
        const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
        DWORD written = 0;
        WriteFile(out, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        return;
    }
    // A GUI program has no console of its own: the one of the command prompt that started it,
    // written in UTF-16 so any code page shows it; started without one, the line in a box.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            const QString text = QStringLiteral("\r\n") + line + QStringLiteral("\r\n");
            DWORD written = 0;
            WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.utf16()),
                          static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(console);
            FreeConsole();
            return;
        }
        FreeConsole();
    }
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(line.utf16()), L"Varnel",
                MB_OK | MB_ICONINFORMATION);
}
} // namespace start_platform

} // namespace varnel
