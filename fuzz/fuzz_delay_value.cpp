// The delay value: only numeric texts give one, rounded half to even, within -32768..32767.
// The oracles share no code with the reader: the grammar as a regular expression, the number
// as std::from_chars reads it (locale-free, correctly rounded).
#include "fuzz_check.h"
#include "numeric_grammar.h"

#include "delay_value.h"
#include "numeric.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace {

// Half to even, written out without the floating-point environment.
double RoundHalfEven(double number) {
    const double below = std::floor(number);
    const double fraction = number - below;
    if (fraction < 0.5)
        return below;
    if (fraction > 0.5)
        return below + 1.0;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

// The number a grammar-matching text stands for: from_chars takes neither blanks nor a '+'.
// None when it lies beyond a double's range.
std::optional<double> FromChars(const QString& text) {
    std::string ascii = text.trimmed().toStdString();
    if (!ascii.empty() && ascii.front() == '+')
        ascii.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    FUZZ_CHECK(end == ascii.data() + ascii.size());
    if (error == std::errc::result_out_of_range)
        return std::nullopt;
    FUZZ_CHECK(error == std::errc());
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<std::int16_t> delay = varnel::ReadDelayValue(text);
    const std::optional<double> number = varnel::ReadNumber(text);
    FUZZ_CHECK(number.has_value() == MatchesNumericGrammar(text));
    if (!number) {
        FUZZ_CHECK(!delay);
        return 0;
    }
    if (const std::optional<double> expected = FromChars(text))
        FUZZ_CHECK(*number == *expected);
    else
        FUZZ_CHECK(!std::isfinite(*number) || *number == 0.0); // overflow, underflow
    const bool inRange = std::isfinite(*number) && RoundHalfEven(*number) >= -32768.0 &&
                         RoundHalfEven(*number) <= 32767.0;
    FUZZ_CHECK(delay.has_value() == inRange);
    if (delay) {
        FUZZ_CHECK(*delay >= -32768 && *delay <= 32767);
        FUZZ_CHECK(static_cast<double>(*delay) == RoundHalfEven(*number));
    }
    return 0;
}
