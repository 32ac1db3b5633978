#pragma once

// Test seam: the run records in a test folder.
#include "run_record.h"

namespace varnel {

// Test-only: RunRecordFolder() gives this folder; the empty text restores the real one.
namespace run_record_seam {
void OverrideFolder(const QString& folder);
}

} // namespace varnel
