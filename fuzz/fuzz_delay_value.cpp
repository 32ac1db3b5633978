// The delay value: only numeric texts give one, rounded half to even, within -32768..32767.
#include "fuzz_check.h"

#include "delay_value.h"
#include "numeric.h"

#include <cmath>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<std::int16_t> delay = varnel::ReadDelayValue(text);
    const std::optional<double> number = varnel::ReadNumber(text);
    FUZZ_CHECK(number.has_value() == varnel::IsNumeric(text));
    if (!number) {
        FUZZ_CHECK(!delay);
        return 0;
    }
    const bool inRange = std::isfinite(*number) && RoundHalfEven(*number) >= -32768.0 &&
                         RoundHalfEven(*number) <= 32767.0;
    FUZZ_CHECK(delay.has_value() == inRange);
    if (delay) {
        FUZZ_CHECK(*delay >= -32768 && *delay <= 32767);
        FUZZ_CHECK(static_cast<double>(*delay) == RoundHalfEven(*number));
    }
    return 0;
}
