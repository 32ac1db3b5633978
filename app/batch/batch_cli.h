#pragma once

// varnel-batch: the window's batch from a terminal or a scheduled job, on the same batch-run
// unit, with the same result lines.

#include "options.h"

#include <QStringList>

namespace varnel::batch {

// The program's exit codes (also in the help text and the README).
enum ExitCode : int {
    kAllDone = 0,
    kUsageOrInput = 1,
    kStoppedByService = 2,
    kNoReply = 3,
    kResultFileFailed = 4,
    kLoginRefused = 5,
    kWorkbookFailed = 6, // --xlsx or --export could not read the result file or write the workbook
};

// The whole program. `arguments` starts with the program's name; `extraForContinue` is added
// to the continue command as given.
int RunProgram(const QStringList& arguments, const QStringList& extraForContinue = {});

} // namespace varnel::batch
