/*
 * Words the message for a missing display and writes start texts in the locale's encoding,
 * failures to standard error and information to standard output.
 */
#include "start.h"
#include "start_platform.h"

#include <cstdio>

namespace varnel {

QString NoDisplayMessage() {
    return QStringLiteral("Varnel 需要图形桌面才能运行，当前没有可用的显示。请在桌面会话中启动，"
                          "或使用虚拟显示（例如 xvfb-run varnel）。");
}

namespace start_platform {
void TellCannotStart(const QString& message) {
    const QByteArray bytes = (message + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    // HoldMessage calls std::_Exit right after this, which need not flush streams.
    std::fflush(stderr);
}
void TellInformation(const QString& line) {
    const QByteArray bytes = (line + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
} // namespace start_platform

} // namespace varnel
