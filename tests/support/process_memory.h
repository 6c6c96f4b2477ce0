#pragma once

#include <QByteArray>

// The process's own memory figures, for benchmarks.
namespace ProcessMemory {
// A line of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"), of this process
// when `pid` is 0; -1 when unreadable.
qint64 statusKiB(const QByteArray &field, qint64 pid = 0);
// Starts the peak resident size afresh (Linux 4.0 and later); false when it cannot.
bool resetPeakResident();
// Whether a file whose name contains `name` ("libmpv.so") is mapped into the
// process (this one when `pid` is 0), from /proc/<pid>/maps.
bool mapsFile(const QByteArray &name, qint64 pid = 0);
} // namespace ProcessMemory
