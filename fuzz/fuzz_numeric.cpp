// The numeric test against a regular expression of its grammar, and ReadNumber agreeing with it.
#include "fuzz_check.h"
#include "numeric_grammar.h"

#include "numeric.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool numeric = varnel::IsNumeric(text);
    FUZZ_CHECK(numeric == MatchesNumericGrammar(text));
    FUZZ_CHECK(varnel::ReadNumber(text).has_value() == numeric);
    return 0;
}
