// The balance reply: a number exactly when the text fits the numeric grammar (checked by its
// own regular expression, not by the numeric test the reader uses), the text always unchanged.
#include "fuzz_check.h"
#include "numeric_grammar.h"

#include "protocol.h"
#include "transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString reply = varnel::BytesToBstr(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
        QStringLiteral("utf-8"));
    const varnel::BalanceReading reading = varnel::ReadBalanceReply(reply);
    FUZZ_CHECK(reading.text == reply);
    FUZZ_CHECK(reading.isBalance == MatchesNumericGrammar(reply));
    return 0;
}
