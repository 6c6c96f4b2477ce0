#include "core/utils/date_time_formatting.h"

#include "core/utils/clock.h"

#include <QDateTime>

#include <array>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kMsecsPerMinute = 60 * 1000;
constexpr qint64 kMsecsPerHour = 60 * kMsecsPerMinute;
constexpr qint64 kMsecsPerDay = 24 * kMsecsPerHour;

// Indexed by QDate::dayOfWeek() % 7, so Sunday (7) lands on 0.
const std::array<QString, 7> &weekdayNames()
{
    static const std::array<QString, 7> names{u"周日"_s, u"周一"_s, u"周二"_s, u"周三"_s,
                                              u"周四"_s, u"周五"_s, u"周六"_s};
    return names;
}

// "2026-03-05"
QString formatDate(const QDateTime &local)
{
    return local.toString(u"yyyy-MM-dd"_s);
}

// "09:05"
QString formatHourMinute(const QDateTime &local)
{
    return local.toString(u"HH:mm"_s);
}
} // namespace

// Labels are made for whole lists at a time: the local zone's rules are
// read once (Clock::toLocalZone), not checked against the system's at each
// conversion, and today's date is remembered until the day ends.

QString formatMessageTime(const QDateTime &time)
{
    const QDateTime local = Clock::toLocalZone(time);
    const QDate today = Clock::localToday();

    // Calendar days, not the duration between two local midnights: on a day
    // with a daylight-saving change that span is 23 or 25 hours, and a message
    // from yesterday would otherwise read as today. Some zones also skip
    // midnight itself, where a "local midnight" value does not exist.
    const qint64 days = local.date().daysTo(today);

    if (days == 0) return formatHourMinute(local);
    if (days == 1) return u"昨天 "_s + formatHourMinute(local);
    if (days >= 7) return formatDate(local) + u' ' + formatHourMinute(local);
    // 2 to 6 days ago, and any time after today.
    return weekdayNames()[local.date().dayOfWeek() % 7] + u' ' + formatHourMinute(local);
}

QString DateTimeFormatting::toShortString(const QDateTime &value)
{
    const QDateTime local = Clock::toLocalZone(value);
    const QDate date = local.date();
    const QDate today = Clock::localToday();

    if (date == today) return formatHourMinute(local);
    if (date.year() == today.year()) return u"%1月%2日"_s.arg(date.month()).arg(date.day());
    return u"%1年%2月%3日"_s.arg(date.year()).arg(date.month()).arg(date.day());
}

QString DateTimeFormatting::toFriendlyString(const QDateTime &value)
{
    const QDateTime local = Clock::toLocalZone(value);
    const QDateTime localNow = Clock::toLocalZone(now());

    // Elapsed time, not calendar days: a value 23 hours old from the previous
    // day still shows its time of day. Negative for future values; integer
    // division truncates toward zero.
    const qint64 elapsed = local.msecsTo(localNow);

    if (elapsed / kMsecsPerMinute < 3) return u"刚刚"_s;
    if (elapsed / kMsecsPerHour < 1) return QString::number(elapsed / kMsecsPerMinute) + u"分钟前"_s;
    if (elapsed / kMsecsPerDay < 1) return formatHourMinute(local);
    if (elapsed / kMsecsPerDay == 1) return u"昨天 "_s + formatHourMinute(local);
    if (local.date().year() == localNow.date().year())
        return u"%1月%2日 "_s.arg(local.date().month()).arg(local.date().day()) + formatHourMinute(local);
    return local.toString(u"yyyy年MM月dd日"_s);
}
