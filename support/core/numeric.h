#pragma once

#include <QString>
#include <optional>

namespace varnel {

// True when the text, with blanks before and after it, reads as a decimal number:
// optional sign, digits with at most one decimal point, optional exponent.
bool IsNumeric(const QString& text);

// The numeric text read as a double; none when it is not numeric.
std::optional<double> ReadNumber(const QString& text);

} // namespace varnel
