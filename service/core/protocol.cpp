/*
 * Translates between the program's values and the service's text formats, without sending anything
 * itself. Outgoing values pass through EncodeFormValue on their way into a form body, and replies
 * are read by one function for each format: bars for login, plain text for the balance, JSON for
 * lookups. MemberText turns JSON members into text, and IsLookupSuccess builds on it. Refused or
 * malformed input is reported in the returned value.
 */
#include "protocol.h"
#include "protocol_testing.h"

#include "numeric.h"
#include "service_base_url.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QVariant>

namespace varnel {

QString ServiceAddress(const QString& path) {
    return ServiceBaseUrl() + path;
}
QString LoginAddress() {
    return ServiceAddress(QStringLiteral("/pcbatch/pclogin.php"));
}
QString BalanceAddress() {
    return ServiceAddress(QStringLiteral("/pcbatch/userinfo.php"));
}

// Home leaves the switch and gets the bare base address, as would a value outside the enumeration.
QString PageAddress(Page page) {
    switch (page) {
    case Page::Home:
        break;
    case Page::Instructions:
        return ServiceAddress(QStringLiteral("/pc/pc.php"));
    case Page::Registration:
        return ServiceAddress(QStringLiteral("/user/reg.php"));
    case Page::BuyPoints:
        return ServiceAddress(QStringLiteral("/user/admin_buy.php"));
    }
    return ServiceBaseUrl();
}

QString ReplyCharset() {
    return QStringLiteral("utf-8");
}

// Works on UTF-8 bytes, so one character can give several escapes: "é" is C3 A9 and becomes
// "%C3%A9", and "a b&" becomes "a+b%26".
QString EncodeFormValue(const QString& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = value.toUtf8();
    QString encoded;
    // Three characters for each byte is the longest possible result, reached when every byte is
    // escaped.
    encoded.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // index kHex out of range.
        const auto byte = static_cast<unsigned char>(ch);
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' ||
                          byte == '.' || byte == '_';
        if (keep) {
            encoded += QChar(byte);
        } else if (byte == ' ') {
            encoded += u'+';
        } else {
            encoded += u'%';
            encoded += QChar(kHex[byte >> 4]);
            encoded += QChar(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

namespace {
bool IsHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
} // namespace

// Collects raw bytes first and decodes them as UTF-8 at the end, because the bytes of one
// character may come from several escapes. An incomplete or non-hex escape is kept literally: "%4"
// stays "%4".
QString DecodeFormValue(const QString& encoded) {
    QByteArray bytes;
    bytes.reserve(encoded.size());
    const QByteArray ascii = encoded.toLatin1();
    for (qsizetype i = 0; i < ascii.size(); ++i) {
        const char ch = ascii[i];
        if (ch == '+') {
            bytes += ' ';
        } else if (ch == '%' && i + 2 < ascii.size() && IsHexDigit(ascii[i + 1]) &&
                   IsHexDigit(ascii[i + 2])) {
            bytes += static_cast<char>(ascii.mid(i + 1, 2).toInt(nullptr, 16));
            // Skips the two digits just used; the loop's own step passes the percent sign.
            i += 2;
        } else {
            bytes += ch;
        }
    }
    return QString::fromUtf8(bytes);
}

// Encoding both values keeps a "&" or "=" typed in a password from splitting the body: "a&b" is
// sent as "a%26b".
QString BuildLoginBody(const QString& mobile, const QString& password) {
    return QStringLiteral("user=") + EncodeFormValue(mobile) + QStringLiteral("&pass=") +
           EncodeFormValue(password);
}

// Only the value is encoded; the field name goes in as given and must already be fit for a form.
QString BuildFormBody(const QString& field, const QString& value) {
    return field + u'=' + EncodeFormValue(value);
}

LoginReading ReadLoginReply(const QString& reply) {
    LoginReading reading;
    const QStringList fields = reply.split(u'|');
    // value() yields an empty string for an index past the end, so a reply of "LoginSuccess" alone
    // is accepted with an empty name and points. An empty reply is refused with an empty message.
    if (fields.value(0) == QStringLiteral("LoginSuccess")) {
        reading.success = true;
        reading.userName = fields.value(1);
        reading.points = fields.value(2);
    } else {
        reading.message = reply;
    }
    return reading;
}

BalanceReading ReadBalanceReply(const QString& reply) {
    return BalanceReading{IsNumeric(reply), reply};
}

std::optional<QJsonObject> ReadLookupObject(const QString& reply) {
    // Only a text that opens with "{" after JSON white space is an object; Qt's parser would
    // also skip a byte-order mark that the transport left in (a second one, say).
    qsizetype first = 0;
    while (first < reply.size() && (reply[first] == u' ' || reply[first] == u'\t' ||
                                    reply[first] == u'\n' || reply[first] == u'\r'))
        ++first;
    // The length test comes first because an empty or all-blank reply leaves first at the end,
    // where no character may be read.
    if (first == reply.size() || reply[first] != u'{')
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &error);
    // Text after the closing brace is a parse error too, so an object followed by stray characters
    // yields none.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Null, absent and empty-string members all come back as empty text, so a caller that must tell
// them apart has to look at the object itself.
QString MemberText(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Whole numbers stay exact (a card number sent as a number has more digits than a
        // double holds); others in their shortest form.
        if (const QVariant number = value.toVariant(); number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

// Accepts both the string "1" and the number 1. A missing, null or boolean RESULT fails, and so
// does "01", since the text must match exactly.
bool IsLookupSuccess(const QJsonObject& object) {
    const QJsonValue result = object.value(QStringLiteral("RESULT"));
    if (!result.isString() && !result.isDouble())
        return false;
    return MemberText(object, QStringLiteral("RESULT")) == QStringLiteral("1");
}

} // namespace varnel
