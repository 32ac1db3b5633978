// A lookup reply through the JSON reading, the result line of every kind and its stop rule.
// Success must never be reported unless "RESULT" is the string "1" or the number one.
#include "fuzz_check.h"

#include "lookup_kind.h"
#include "protocol.h"
#include "result_line.h"
#include "transport.h"

#include <QJsonValue>

namespace {

// JSON allows just these four blanks before a value, so the first other character of an object's
// text is its brace. An empty or all-blank text gives false.
bool StartsWithBrace(const QString& text) {
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        return c == u'{';
    }
    return false;
}

bool ResultReadsOne(const QJsonObject& object) {
    const QJsonValue result = object.value(QStringLiteral("RESULT"));
    if (result.isString())
        return result.toString() == QStringLiteral("1");
    if (result.isDouble())
        return result.toDouble() == 1.0;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString reply = varnel::BytesToBstr(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
        QStringLiteral("utf-8"));
    const std::optional<QJsonObject> object = varnel::ReadLookupObject(reply);
    if (!object)
        return 0;
    FUZZ_CHECK(StartsWithBrace(reply));

    const bool expectSuccess = ResultReadsOne(*object);
    FUZZ_CHECK(varnel::IsLookupSuccess(*object) == expectSuccess);
    // One fixed value serves every kind, as the checks below look only at how the line is put
    // together from it.
    const QString value = QStringLiteral("6222020200112233445");
    for (const varnel::LookupKind kind : varnel::AllLookupKinds()) {
        const varnel::LookupKindInfo& info = varnel::InfoFor(kind);
        const varnel::ResultLine line = varnel::BuildResultLine(kind, value, *object);
        // Success must follow from the object alone, so the same reply gives the same outcome for
        // each kind.
        FUZZ_CHECK(line.success == expectSuccess);
        FUZZ_CHECK(line.text.startsWith(value + info.separator));
        if (line.success) {
            FUZZ_CHECK(line.message.isEmpty());
        } else {
            // A failed line is exactly value, separator and message. StopsRun's answer is not
            // checked, it only has to return for whatever message the reply produced.
            FUZZ_CHECK(line.text == value + info.separator + line.message);
            (void)varnel::StopsRun(kind, line.message);
        }
    }
    return 0;
}
