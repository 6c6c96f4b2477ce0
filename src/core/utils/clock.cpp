#include "core/utils/clock.h"

#include <QDeadlineTimer>
#include <QMutex>

#include <optional>

namespace {
std::function<QDateTime()> &nowOverride()
{
    static std::function<QDateTime()> source;
    return source;
}

QTimeZone &zoneOverride()
{
    static QTimeZone zone;
    return zone;
}

// The zone toLocalZone converts to, and the local day localToday() last saw.
// Labels are made on worker threads too: read and written under the mutex.
struct LocalZoneState
{
    QMutex mutex;
    QTimeZone systemZone;
    QDeadlineTimer systemZoneRecheck{QDeadlineTimer::Forever};
    bool systemZoneRead = false;
    quint64 stamp = 1;
    // localToday(): the date, and the span of now() in ms it holds for.
    std::optional<QDate> today;
    qint64 todayFromMs = 0;
    qint64 todayUntilMs = 0;
};

LocalZoneState &localZoneState()
{
    static LocalZoneState state;
    return state;
}

void forgetLocalZone()
{
    LocalZoneState &state = localZoneState();
    const QMutexLocker lock(&state.mutex);
    state.systemZoneRead = false;
    state.today.reset();
    ++state.stamp;
}

// The zone toLocalZone converts to; invalid when Qt cannot read the system's.
// Called with the state's mutex held.
QTimeZone currentLocalZoneLocked(LocalZoneState &state)
{
    if (const QTimeZone &zone = zoneOverride(); zone.isValid()) return zone;
    if (!state.systemZoneRead || state.systemZoneRecheck.hasExpired()) {
        QTimeZone zone = QTimeZone::systemTimeZone();
        if (state.systemZoneRead && zone != state.systemZone) {
            state.today.reset();
            ++state.stamp;
        }
        state.systemZone = std::move(zone);
        state.systemZoneRead = true;
        state.systemZoneRecheck.setRemainingTime(Clock::kSystemZoneRecheckMs);
    }
    return state.systemZone;
}
} // namespace

QDateTime now()
{
    if (const auto &source = nowOverride()) return source().toUTC();
    return QDateTime::currentDateTimeUtc();
}

QDateTime toLocalTime(const QDateTime &time)
{
    if (const auto &zone = zoneOverride(); zone.isValid()) return time.toTimeZone(zone);
    return time.toLocalTime();
}

QDateTime Clock::toLocalZone(const QDateTime &time)
{
    LocalZoneState &state = localZoneState();
    QMutexLocker lock(&state.mutex);
    const QTimeZone zone = currentLocalZoneLocked(state);
    lock.unlock();
    return zone.isValid() ? time.toTimeZone(zone) : time.toLocalTime();
}

QDate Clock::localToday()
{
    const QDateTime current = now();
    const qint64 currentMs = current.toMSecsSinceEpoch();
    LocalZoneState &state = localZoneState();
    const QMutexLocker lock(&state.mutex);
    const QTimeZone zone = currentLocalZoneLocked(state); // may forget the day
    if (state.today && currentMs >= state.todayFromMs && currentMs < state.todayUntilMs) return *state.today;

    const auto inZone = [&zone](const QDateTime &time) {
        return zone.isValid() ? time.toTimeZone(zone) : time.toLocalTime();
    };
    const QDate today = inZone(current).date();
    // The day ends at the next local midnight, or where the zone's rules put
    // the first moment of tomorrow when midnight falls in a gap. Never held
    // past a day from now, whatever that gives.
    const QDateTime tomorrow = zone.isValid() ? QDateTime(today.addDays(1), QTime(0, 0), zone)
                                              : QDateTime(today.addDays(1), QTime(0, 0), Qt::LocalTime);
    qint64 untilMs = tomorrow.isValid() ? tomorrow.toMSecsSinceEpoch() : currentMs;
    constexpr qint64 kDayMs = 24 * 3600 * 1000;
    if (untilMs <= currentMs || untilMs > currentMs + kDayMs || inZone(tomorrow).date() == today)
        untilMs = currentMs + 1; // unsure: asked again at the next call
    state.today = today;
    state.todayFromMs = currentMs;
    state.todayUntilMs = untilMs;
    return today;
}

quint64 Clock::localZoneStamp()
{
    LocalZoneState &state = localZoneState();
    const QMutexLocker lock(&state.mutex);
    currentLocalZoneLocked(state);
    return state.stamp;
}

void Clock::setNowForTesting(std::function<QDateTime()> source)
{
    nowOverride() = std::move(source);
    LocalZoneState &state = localZoneState();
    const QMutexLocker lock(&state.mutex);
    state.today.reset();
}

void Clock::setLocalTimeZoneForTesting(const QTimeZone &zone)
{
    zoneOverride() = zone;
    forgetLocalZone();
}
