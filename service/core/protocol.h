#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace varnel {

// The service's addresses: ServiceBaseUrl() and a path (the lookups' paths are in the kinds'
// table, lookup_kind.h).
QString ServiceAddress(const QString& path);
QString LoginAddress();
QString BalanceAddress();

// The service's web pages, opened in the user's browser.
enum class Page { Home, Instructions, Registration, BuyPoints };
QString PageAddress(Page page);

// The charset every reply is decoded with.
QString ReplyCharset();

// application/x-www-form-urlencoded: UTF-8 bytes; letters, digits, "*-._" kept; space to "+";
// every other byte as %XX in upper case.
QString EncodeFormValue(const QString& value);

QString BuildLoginBody(const QString& mobile, const QString& password);
QString BuildFormBody(const QString& field, const QString& value);

// The login reply: fields parted by "|"; "LoginSuccess" first means accepted.
struct LoginReading {
    bool success = false;
    QString userName; // second field, empty when absent
    QString points;   // third field, empty when absent
    QString message;  // the whole reply, for a refused login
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
