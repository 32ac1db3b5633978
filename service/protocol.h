#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace varnel {

// Paths of the service's requests and pages; each address is ServiceBaseUrl() + path.
inline constexpr char16_t kLoginPath[] = u"/pcbatch/pclogin.php";
inline constexpr char16_t kBalancePath[] = u"/pcbatch/userinfo.php";
inline constexpr char16_t kInstructionsPagePath[] = u"/pc/pc.php";
inline constexpr char16_t kRegistrationPagePath[] = u"/user/reg.php";
inline constexpr char16_t kBuyPointsPagePath[] = u"/user/admin_buy.php";
inline constexpr char16_t kReplyCharset[] = u"utf-8";

QString ServiceAddress(const QString& path);
QString HomePageAddress();

// application/x-www-form-urlencoded: UTF-8 bytes; letters, digits, "*-._" kept; space to "+";
// every other byte as %XX in upper case.
QString EncodeFormValue(const QString& value);
// The inverse, for tests and the local service; "+" reads as a space.
QString DecodeFormValue(const QString& encoded);

QString BuildLoginBody(const QString& mobile, const QString& password);
QString BuildFormBody(const QString& field, const QString& value);

// The login reply: fields parted by "|"; "LoginSuccess" first means accepted.
struct LoginReading {
    bool success = false;
    QString userName;   // second field, empty when absent
    QString points;     // third field, empty when absent
    QString message;    // the whole reply, for a refused login
};
LoginReading ReadLoginReply(const QString& reply);

// The point-balance reply: a number (shown unchanged) or the service's message.
struct BalanceReading {
    bool isBalance = false;
    QString text; // the reply text unchanged
};
BalanceReading ReadBalanceReply(const QString& reply);

// A lookup reply: one JSON object, or none when the text is no object (empty, an error page,
// an array, cut short or malformed).
std::optional<QJsonObject> ReadLookupObject(const QString& reply);
// A member as text: strings as they are, a number as its shortest decimal text, true/false as
// "true"/"false", null and an absent member as the empty text, arrays and objects as JSON.
QString MemberText(const QJsonObject& object, const QString& name);
// "RESULT" read as text equals "1".
bool IsLookupSuccess(const QJsonObject& object);

} // namespace varnel
