/*
 * Makes the process clock read this object's instant, so later changes show at once, until
 * destruction clears both overrides.
 */
#include "scoped_clock.h"

#include "core/utils/clock.h"

ScopedClock::ScopedClock(QDateTime instant, QTimeZone localZone)
    : m_instant(std::move(instant))
{
    Clock::setNowForTesting([this] { return m_instant; });
    Clock::setLocalTimeZoneForTesting(localZone);
}

ScopedClock::~ScopedClock()
{
    Clock::setNowForTesting({});
    Clock::setLocalTimeZoneForTesting({});
}
