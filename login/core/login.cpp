/*
 * Checks login numbers, supplies the user's messages and turns one posted login into a
 * LoginResult: an empty reply, a refusal and an acceptance each end in their own outcome, with
 * only that outcome's fields filled.
 */
#include "login.h"

#include "numeric.h"
#include "protocol.h"
#include "transport.h"

namespace varnel {

bool IsLoginMobileNumber(const QString& text) {
    return text.size() <= 11 && IsNumeric(text);
}

QString LoginMobileNumberWarning() {
    return QStringLiteral("登录手机号只能是11位数字");
}

QString ServiceUnreachableMessage() {
    return QStringLiteral("无法连接到查询服务，请检查网络连接后再试。");
}

LoginResult LogInAtService(const QString& mobile, const QString& password) {
    const QString reply =
        PostBody(LoginAddress(), BuildLoginBody(mobile, password), ReplyCharset());
    // Starts as Unreachable, so an empty reply can return it unchanged.
    LoginResult result;
    if (reply.isEmpty())
        return result;
    const LoginReading reading = ReadLoginReply(reply);
    if (!reading.success) {
        result.outcome = LoginResult::Outcome::Refused;
        result.message = reading.message;
        return result;
    }
    result.outcome = LoginResult::Outcome::Accepted;
    result.userName = reading.userName;
    result.points = reading.points;
    return result;
}

} // namespace varnel
