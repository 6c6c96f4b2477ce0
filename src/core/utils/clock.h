#pragma once

#include <QDate>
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
// `time` with the local date and clock time toLocalTime gives it, in the
// user's zone as a QTimeZone (its offset and abbreviation come with it). The
// zone's rules are read once, not checked against the system's zone at every
// call as the C library does for toLocalTime: for labels made in bulk. A new
// system zone is picked up within kSystemZoneRecheck.
QDateTime toLocalZone(const QDateTime &time);
// The local date of now(), remembered until the local day ends, the clock is
// set back or the zone changes.
QDate localToday();
// Changes whenever the local zone may have: a label that reads the local zone
// and kept from an earlier stamp is stale.
quint64 localZoneStamp();

// How long the system zone read for toLocalZone is trusted before it is read
// again.
constexpr qint64 kSystemZoneRecheckMs = 60'000;

// Replaces the clock for tests; an empty function restores the system clock.
void setNowForTesting(std::function<QDateTime()> source);
// Replaces the local time zone for tests; an invalid zone restores the system's.
void setLocalTimeZoneForTesting(const QTimeZone &zone);
} // namespace Clock
