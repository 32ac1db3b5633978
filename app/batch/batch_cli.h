#pragma once

// varnel-batch: the window's batch from a terminal or a scheduled job, on the same batch-run
// unit, with the same result lines.

#include "exit_codes.h"
#include "options.h"

#include <QStringList>

namespace varnel::batch {

// The whole program. `arguments` starts with the program's name; `extraForContinue` is added
// to the continue command as given.
int RunProgram(const QStringList& arguments, const QStringList& extraForContinue = {});

} // namespace varnel::batch
