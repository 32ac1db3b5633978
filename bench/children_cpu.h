#pragma once

namespace varnel::bench {

// Processor time, user and system, of the child processes this one has waited for, in ms.
// One file per platform.
double ChildrenCpuMs();

} // namespace varnel::bench
