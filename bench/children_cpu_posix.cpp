/*
 * Adds the user and system time getrusage reports for waited-for children, converting seconds and
 * microseconds separately.
 */
#include "children_cpu.h"

#include <sys/resource.h>

namespace varnel::bench {

double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

} // namespace varnel::bench
