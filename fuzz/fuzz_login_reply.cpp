// The login reply: accepted exactly when the first "|" field is "LoginSuccess".
#include "fuzz_check.h"

#include "protocol.h"
#include "transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString reply = varnel::BytesToBstr(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
        QStringLiteral("utf-8"));
    const varnel::LoginReading reading = varnel::ReadLoginReply(reply);

    const QString marker = QStringLiteral("LoginSuccess");
    // The marker must fill the whole first field: "LoginSuccess" and "LoginSuccess|a|5" pass,
    // "LoginSuccessful" does not. The size is compared first so that the index never runs past the
    // end.
    const bool accepted =
        reply.startsWith(marker) && (reply.size() == marker.size() || reply[marker.size()] == u'|');
    FUZZ_CHECK(reading.success == accepted);
    if (accepted) {
        // section gives an empty text for a field that is absent, so a bare "LoginSuccess" is
        // accepted with both empty.
        FUZZ_CHECK(reading.userName == reply.section(u'|', 1, 1));
        FUZZ_CHECK(reading.points == reply.section(u'|', 2, 2));
        FUZZ_CHECK(!reading.userName.contains(u'|') && !reading.points.contains(u'|'));
    } else {
        FUZZ_CHECK(reading.message == reply);
    }
    return 0;
}
