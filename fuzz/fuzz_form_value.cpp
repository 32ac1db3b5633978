// The form encoder: plain ASCII from the allowed set only, and decoding gives the value back.
#include "fuzz_check.h"

#include "protocol.h"
#include "protocol_testing.h"

namespace {

bool IsHexUpper(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

bool IsKept(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'*' || c == u'-' || c == u'.' || c == u'_';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Texts from the boxes are valid UTF-16; fromUtf8 gives one for every input.
    const QString value = QString::fromUtf8(bytes);
    const QString encoded = varnel::EncodeFormValue(value);
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        if (c == u'%') {
            FUZZ_CHECK(i + 2 < encoded.size());
            FUZZ_CHECK(IsHexUpper(encoded[i + 1]) && IsHexUpper(encoded[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(c == u'+' || IsKept(c));
        }
    }
    FUZZ_CHECK(varnel::DecodeFormValue(encoded) == value);
    FUZZ_CHECK(varnel::BuildFormBody(QStringLiteral("card"), value) ==
               QStringLiteral("card=") + encoded);

    // Whatever reaches the decoder must not crash it.
    (void)varnel::DecodeFormValue(QString::fromLatin1(bytes));
    return 0;
}
