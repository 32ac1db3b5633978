#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace varnel {

// The four kinds of lookup; each has an option button, an endpoint and a result line.
enum class LookupKind { card, mob, uid, ip };

struct LookupKindInfo {
    LookupKind kind;
    QString name;         // "card", "mob", "uid", "ip"
    QString endpointPath; // below ServiceBaseUrl()
    QString field;        // the request's form field
    QStringList members;  // reply members in the order of the success line
    QString separator;    // between the value and the rest of the line
};

const LookupKindInfo& InfoFor(LookupKind kind);
const std::array<LookupKind, 4>& AllLookupKinds();

// The full address and the form body of one lookup.
QString LookupAddress(LookupKind kind);
QString LookupBody(LookupKind kind, const QString& value);

// The result line for one reply object: the success line when "RESULT" is "1", else the
// failure line, whose "MESSAGE" is kept for the stop rule.
struct ResultLine {
    QString text;
    bool success = false;
    QString message;
};
ResultLine BuildResultLine(LookupKind kind, const QString& value, const QJsonObject& reply);

// Whether a failure reply with this "MESSAGE" ends a run of the kind.
bool StopsRun(LookupKind kind, const QString& message);

} // namespace varnel
