#pragma once

namespace varnel {

// Pauses the batch run for the given milliseconds while the windows keep working.
void DelayMs(int milliseconds);

} // namespace varnel
