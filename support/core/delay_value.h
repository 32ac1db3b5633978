#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace varnel {

// The delay field's text as a signed 16-bit whole number of milliseconds: blanks around it,
// a sign and a fraction allowed, the fraction rounded half to even. None when the text is
// empty, not a number or outside -32768..32767.
std::optional<std::int16_t> ReadDelayValue(const QString& text);

} // namespace varnel
