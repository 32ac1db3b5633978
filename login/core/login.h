#pragma once

// Logging in at the service, the same for the login window and varnel-batch: the mobile
// number's rule, the request, and what came of it.
#include <QString>

namespace varnel {

// A login mobile number as both programs take it: numeric and at most 11 characters.
bool IsLoginMobileNumber(const QString& text);
// What the user is told when it is not.
QString LoginMobileNumberWarning();
// What the user is told when the service could not be reached (no reply at all).
QString ServiceUnreachableMessage();

struct LoginResult {
    enum class Outcome {
        Unreachable, // no reply
        Refused,     // the service's message says why
        Accepted,
    };
    Outcome outcome = Outcome::Unreachable;
    QString message;  // Refused: the service's reply as it came
    QString userName; // Accepted
    QString points;   // Accepted: the balance as the service wrote it
};

// Posts the login (waits for the reply keeping the windows painted) and reads the reply; the
// session cookie stays with the transport for the lookups that follow.
LoginResult LogInAtService(const QString& mobile, const QString& password);

} // namespace varnel
