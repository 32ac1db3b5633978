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
} // namespace start_platform

} // namespace varnel
