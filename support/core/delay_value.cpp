/*
 * Turns delay text into a 16-bit value in stages: parse, drop non-finite and far-out numbers,
 * round, then check the exact range.
 */
#include "delay_value.h"

#include "numeric.h"

#include <cfenv>
#include <cmath>

namespace varnel {

std::optional<std::int16_t> ReadDelayValue(const QString& text) {
    const auto number = ReadNumber(text);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    // Reject far-out values before rounding so the conversion below stays defined.
    if (*number < -40000.0 || *number > 40000.0)
        return std::nullopt;
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(*number);
    std::fesetround(saved);
    // Checked after rounding: 32767.4 passes as 32767, but 32767.5 goes to 32768 and is refused.
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

} // namespace varnel
