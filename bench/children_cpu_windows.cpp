#include "children_cpu.h"

#include <windows.h>

namespace varnel::bench {

namespace {
double Ms(const FILETIME& time) {
    ULARGE_INTEGER units;
    units.LowPart = time.dwLowDateTime;
    units.HighPart = time.dwHighDateTime;
    return static_cast<double>(units.QuadPart) / 1e4; // 100 ns units
}
} // namespace

// Windows keeps no count for children: this process goes into a job, which its children join
// as they start and which counts every member's time; this process's own time is taken off.
double ChildrenCpuMs() {
    static const HANDLE job = [] {
        const HANDLE created = ::CreateJobObjectW(nullptr, nullptr);
        if (created != nullptr)
            ::AssignProcessToJobObject(created, ::GetCurrentProcess());
        return created;
    }();
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION jobTimes{};
    if (job == nullptr || !::QueryInformationJobObject(job, JobObjectBasicAccountingInformation,
                                                       &jobTimes, sizeof jobTimes, nullptr))
        return 0;
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const double all =
        static_cast<double>(jobTimes.TotalUserTime.QuadPart + jobTimes.TotalKernelTime.QuadPart) /
        1e4;
    return all - Ms(kernel) - Ms(user);
}

} // namespace varnel::bench
