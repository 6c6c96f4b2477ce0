#pragma once

#include <QByteArray>

// The process's own memory figures, for benchmarks.
namespace ProcessMemory {
// A line of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 statusKiB(const QByteArray &field);
// Starts the peak resident size afresh (Linux 4.0 and later); false when it cannot.
bool resetPeakResident();
} // namespace ProcessMemory
