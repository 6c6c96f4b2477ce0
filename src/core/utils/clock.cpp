#include "core/utils/clock.h"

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

void Clock::setNowForTesting(std::function<QDateTime()> source)
{
    nowOverride() = std::move(source);
}

void Clock::setLocalTimeZoneForTesting(const QTimeZone &zone)
{
    zoneOverride() = zone;
}
