/*
 * Reads and resets the kernel's figures for a process through its text files under /proc.
 */
#include "process_memory.h"

#include <QFile>

using namespace Qt::StringLiterals;

qint64 ProcessMemory::statusKiB(const QByteArray &field, qint64 pid)
{
    QFile status(pid > 0 ? u"/proc/%1/status"_s.arg(pid) : u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon keeps a field from matching a longer name that begins the same way. "VmRSS:
        // 1234 kB" then gives 1234.
        if (!line.startsWith(field + ':')) continue;
        return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool ProcessMemory::resetPeakResident()
{
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

bool ProcessMemory::mapsFile(const QByteArray &name, qint64 pid)
{
    QFile maps(pid > 0 ? u"/proc/%1/maps"_s.arg(pid) : u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // Mappings without a file have no slash and are passed over. Only the last part of the
        // path is compared, so a directory of that name does not count.
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.mid(path).split('/').constLast().contains(name)) return true;
    }
    return false;
}
