#pragma once

// For tests and fuzzing: the inverse of the form encoding.
#include "protocol.h"

namespace varnel {

// "+" reads as a space; "%XX" with two hex digits is that byte; the bytes are read as UTF-8.
QString DecodeFormValue(const QString& encoded);

} // namespace varnel
