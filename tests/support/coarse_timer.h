#pragma once

#include <QtGlobal>

#include <chrono>

// The earliest a coarse QTimer of `interval` may fire, as measured by a
// QElapsedTimer started before it: Qt lets coarse timers fire up to 5 % early,
// the event loop rounds its wait to whole milliseconds and elapsed() truncates.
// The margin is doubled so a loaded machine cannot push a check below it.
constexpr qint64 earliestCoarseFiring(std::chrono::milliseconds interval)
{
    return interval.count() * 90 / 100 - 2;
}
