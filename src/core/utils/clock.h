#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <functional>

// The process clock. Everything that stamps or labels time reads it through
// here, so tests can pin the instant and the local time zone.

// The current time in UTC.
QDateTime now();

// `time` in the user's local time zone.
QDateTime toLocalTime(const QDateTime &time);

namespace Clock {
// Replaces the clock for tests; an empty function restores the system clock.
void setNowForTesting(std::function<QDateTime()> source);
// Replaces the local time zone for tests; an invalid zone restores the system's.
void setLocalTimeZoneForTesting(const QTimeZone &zone);
} // namespace Clock
