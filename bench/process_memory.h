#pragma once

// The process's memory as the kernel counts it (Linux /proc; -1 where there is none).
#include <QByteArray>
#include <QFile>
#include <QString>

namespace varnel::bench {

// Restarts the kernel's peak-memory count (VmHWM) from the present size.
inline void ResetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A kB field of /proc/self/status ("VmRSS:", "VmHWM:").
inline long StatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace varnel::bench
