/*
 * Takes the password from the saved login or, failing that, from one blocking read of standard
 * input; each path that returns none has first said why and set *exitCode, which success leaves
 * untouched.
 */
#include "password.h"

#include "batch_cli.h"
#include "say.h"
#include "terminal.h"

namespace varnel::batch {

namespace {
constexpr int kMaxPasswordBytes = 4096;
} // namespace

using terminal::Stream;

std::optional<QString> ObtainPassword(const Options& options, const QString& mobile,
                                      const std::optional<SavedLogin>& saved, int* exitCode) {
    if (saved && saved->MobileNumber == mobile && !saved->Password.isEmpty())
        return saved->Password;
    const bool onTerminal = terminal::IsTerminal(Stream::Input);
    if (!options.passwordStdin && !onTerminal) {
        Say(QStringLiteral("没有保存手机号 ") + mobile +
            QStringLiteral(" 的登录密码。请用 --password-stdin 从标准输入提供密码，"
                           "或在终端中运行本程序后输入密码。"));
        *exitCode = kUsageOrInput;
        return std::nullopt;
    }
    const QString prompt =
        onTerminal ? QStringLiteral("请输入手机号 ") + mobile + QStringLiteral(" 的登录密码：")
                   : QString();
    // Hidden only on a terminal, where --password-stdin changes nothing. An empty line is not
    // none: it gives an empty password.
    std::optional<QByteArray> line = terminal::ReadInputLine(prompt, onTerminal, kMaxPasswordBytes);
    if (!line) {
        // None can mean the end of input or an interrupt, so this test picks the exit code: 130
        // after Ctrl-C.
        if (terminal::ReceivedInterrupt() != terminal::Interrupt::None) {
            *exitCode = terminal::ExitCodeFor(terminal::ReceivedInterrupt());
            Say(QStringLiteral("已中断，没有登录，也没有查询任何数据。"));
        } else {
            *exitCode = kUsageOrInput;
            Say(options.passwordStdin ? QStringLiteral("标准输入中没有登录密码。")
                                      : QStringLiteral("没有输入登录密码。"));
        }
        return std::nullopt;
    }
    QString password = QString::fromUtf8(*line);
    // Must follow the decoding, which reads these bytes; the QString keeps its own copy.
    line->fill('\0');
    return password;
}

} // namespace varnel::batch
