// Reply bodies decoded as "utf-8": the same text as a plain UTF-8 decoding, one leading byte
// order mark dropped, invalid or cut-off sequences replaced rather than lost.
#include "fuzz_check.h"

#include "transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = varnel::BytesToBstr(bytes, QStringLiteral("utf-8"));

    // fromUtf8 drops one leading mark too.
    FUZZ_CHECK(text == QString::fromUtf8(bytes));
    if (QByteArrayView(bytes).isValidUtf8()) {
        const QByteArray withoutMark = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        FUZZ_CHECK(text.toUtf8() == withoutMark);
    }
    return 0;
}
