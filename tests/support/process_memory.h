#pragma once

#include <QByteArray>

// The process's own memory figures, for benchmarks.
namespace ProcessMemory {
// A line of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"), of this process
// when `pid` is 0; -1 when unreadable.
qint64 statusKiB(const QByteArray &field, qint64 pid = 0);
// Starts the peak resident size afresh (Linux 4.0 and later); false when it cannot.
bool resetPeakResident();
} // namespace ProcessMemory
