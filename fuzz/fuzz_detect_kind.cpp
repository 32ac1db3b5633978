// The kind guess over any text, lone surrogates included (the input read as UTF-16 units).
#include "fuzz_check.h"

#include "import.h"

#include <cstring>

namespace {

qsizetype CodePoints(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

std::optional<varnel::LookupKind> ExpectedKind(const QString& text) {
    if (text.contains(u'.'))
        return varnel::LookupKind::ip;
    const qsizetype length = CodePoints(text);
    if (length == 0)
        return varnel::LookupKind::ip;
    if (length == 6)
        return varnel::LookupKind::uid;
    if (length == 11)
        return varnel::LookupKind::mob;
    if (length >= 16 && length <= 19)
        return varnel::LookupKind::card;
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    if (!text.isEmpty())
        std::memcpy(text.data(), data, static_cast<std::size_t>(text.size()) * 2);
    const std::optional<varnel::LookupKind> kind = varnel::DetectKind(text);
    FUZZ_CHECK(kind == ExpectedKind(text));
    FUZZ_CHECK(!varnel::DetectionMessage(kind).isEmpty());
    return 0;
}
