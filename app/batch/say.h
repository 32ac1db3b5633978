#pragma once

// One message line on standard error, where varnel-batch tells everything but the result lines.

#include "terminal.h"

#include <QString>

namespace varnel::batch {

inline void Say(const QString& text) {
    terminal::Write(terminal::Stream::Error, text + u'\n');
}

} // namespace varnel::batch
