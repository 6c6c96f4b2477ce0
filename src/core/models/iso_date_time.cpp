#include "core/models/iso_date_time.h"

#include "core/utils/clock.h"

#include <QTimeZone>
#include <QtNumeric>

#include <array>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kMicrosecondsPerSecond = 1'000'000;
constexpr qint64 kMicrosecondsPerMillisecond = 1'000;
constexpr qint64 kSecondsPerDay = 86'400;
// The range the server's runtime allows: 100 000 000 days either side of the
// epoch. It also keeps six-digit years clear of qint64 overflow.
constexpr qint64 kMaxDaysFromEpoch = 100'000'000;

constexpr qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate
{
    qint64 year;
    int month;
    int day;
};

constexpr CivilDate civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);
static_assert(civilFromDays(11017).year == 2000 && civilFromDays(11017).month == 3);

constexpr bool isLeapYear(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int daysInMonth(qint64 year, int month)
{
    constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[size_t(month - 1)];
}

constexpr bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The fields of one accepted text, before they are checked and combined.
struct Fields
{
    qint64 year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    bool hasZone = false;
    int zoneSign = 1;
    int zoneHours = 0;
    int zoneMinutes = 0;
};

// A cursor over the text; each reader moves past what it accepts.
class Cursor
{
public:
    explicit Cursor(QStringView text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos == m_text.size(); }
    bool peek(char16_t c) const { return m_pos < m_text.size() && m_text[m_pos].unicode() == c; }
    bool take(char16_t c)
    {
        if (!peek(c)) return false;
        ++m_pos;
        return true;
    }
    bool peekDigit() const { return m_pos < m_text.size() && isDigit(m_text[m_pos].unicode()); }
    // Exactly `count` digits.
    bool number(qsizetype count, qint64 &value)
    {
        if (m_pos + count > m_text.size()) return false;
        qint64 result = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t c = m_text[m_pos + i].unicode();
            if (!isDigit(c)) return false;
            result = result * 10 + (c - u'0');
        }
        m_pos += count;
        value = result;
        return true;
    }
    bool twoDigits(int &value)
    {
        qint64 result = 0;
        if (!number(2, result)) return false;
        value = int(result);
        return true;
    }
    // One or more digits after the decimal sign, as microseconds; digits past
    // the sixth are read and dropped.
    bool fraction(int &microseconds)
    {
        if (!peekDigit()) return false;
        int result = 0;
        int places = 0;
        for (; peekDigit(); ++m_pos) {
            if (places == 6) continue;
            result = result * 10 + (m_text[m_pos].unicode() - u'0');
            ++places;
        }
        for (; places < 6; ++places)
            result *= 10;
        microseconds = result;
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// The grammar after the year: [-]MM[-]DD, then optionally a blank or "T", HH,
// [[:]mm[[:]ss[(.|,)fraction]]], and an optional zone: [ ](Z|z) or
// [ ](+|-)HH[[:]mm]. The whole text must be used.
bool readAfterYear(Cursor &in, Fields &f)
{
    in.take(u'-');
    if (!in.twoDigits(f.month)) return false;
    in.take(u'-');
    if (!in.twoDigits(f.day)) return false;
    if (in.atEnd()) return true;

    if (!in.take(u'T') && !in.take(u' ')) return false;
    if (!in.twoDigits(f.hour)) return false;
    if (in.peek(u':') || in.peekDigit()) {
        in.take(u':');
        if (!in.twoDigits(f.minute)) return false;
        if (in.peek(u':') || in.peekDigit()) {
            in.take(u':');
            if (!in.twoDigits(f.second)) return false;
            if (in.take(u'.') || in.take(u',')) {
                if (!in.fraction(f.microsecond)) return false;
            }
        }
    }
    if (in.atEnd()) return true;

    in.take(u' ');
    if (in.take(u'Z') || in.take(u'z')) {
        f.hasZone = true;
        return in.atEnd();
    }
    if (in.take(u'+')) {
        f.zoneSign = 1;
    } else if (in.take(u'-')) {
        f.zoneSign = -1;
    } else {
        return false;
    }
    f.hasZone = true;
    if (!in.twoDigits(f.zoneHours)) return false;
    if (in.atEnd()) return true;
    in.take(u':');
    return in.twoDigits(f.zoneMinutes) && in.atEnd();
}

// Reads the text with a year of exactly `yearDigits` digits.
bool readWithYearDigits(QStringView text, qsizetype yearDigits, Fields &f)
{
    Cursor in(text);
    int sign = 1;
    if (in.take(u'-')) {
        sign = -1;
    } else {
        in.take(u'+');
    }
    if (!in.number(yearDigits, f.year)) return false;
    f.year *= sign;
    return readAfterYear(in, f);
}

bool isValid(const Fields &f)
{
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= daysInMonth(f.year, f.month) && f.hour <= 23 &&
           f.minute <= 59 && f.second <= 59 && f.zoneMinutes <= 59;
}

// A wall-clock time in the user's local zone, the one time labels use.
std::optional<qint64> localMicroseconds(const Fields &f)
{
    // QDate counts years the historians' way, with no year 0: ISO year 0 is
    // its year -1 (1 BC), ISO year -1 its year -2, and so on.
    const int year = f.year > 0 ? int(f.year) : int(f.year) - 1;
    const QDate date(year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second);
    const QDateTime asUtc(date, time, QTimeZone::utc());
    const QDateTime probe = toLocalTime(asUtc);
    const QDateTime local = probe.timeSpec() == Qt::TimeZone ? QDateTime(date, time, probe.timeZone())
                                                             : QDateTime(date, time, Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;
    return local.toMSecsSinceEpoch() * kMicrosecondsPerMillisecond + f.microsecond;
}

void appendDigits(QString &out, qint64 value, int width)
{
    std::array<char16_t, 8> buffer{};
    for (int i = width - 1; i >= 0; --i) {
        buffer[size_t(i)] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out.append(QStringView(buffer.data(), width));
}
} // namespace

IsoDateTime IsoDateTime::fromDateTime(const QDateTime &time)
{
    if (!time.isValid()) return {};
    // QDateTime reaches far past the ±292 000 years that fit in microseconds.
    qint64 microseconds = 0;
    if (qMulOverflow(time.toMSecsSinceEpoch(), kMicrosecondsPerMillisecond, &microseconds)) return {};
    return fromMicrosecondsSinceEpoch(microseconds);
}

std::optional<IsoDateTime> IsoDateTime::parse(QStringView text)
{
    // The year takes four to six digits, as many as leave a readable rest:
    // "20260304" is 2026-03-04, "+020260-03-04" a six-digit year.
    Fields f;
    bool read = false;
    for (qsizetype yearDigits = 6; yearDigits >= 4 && !read; --yearDigits) {
        f = Fields{};
        read = readWithYearDigits(text, yearDigits, f);
    }
    if (!read || !isValid(f)) return std::nullopt;

    const qint64 days = daysFromCivil(f.year, f.month, f.day);
    if (days > kMaxDaysFromEpoch || days < -kMaxDaysFromEpoch) return std::nullopt;
    if (!f.hasZone) {
        const auto local = localMicroseconds(f);
        if (!local) return std::nullopt;
        return fromMicrosecondsSinceEpoch(*local);
    }
    const qint64 zoneSeconds = f.zoneSign * (f.zoneHours * 3600 + f.zoneMinutes * 60);
    const qint64 seconds = days * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second - zoneSeconds;
    return fromMicrosecondsSinceEpoch(seconds * kMicrosecondsPerSecond + f.microsecond);
}

QString IsoDateTime::toString() const
{
    const qint64 seconds = floorDiv(m_microseconds, kMicrosecondsPerSecond);
    // The remainder taken directly: seconds * 10^6 leaves the qint64 range
    // within a second of either end.
    qint64 micros = m_microseconds % kMicrosecondsPerSecond;
    if (micros < 0) micros += kMicrosecondsPerSecond;
    const qint64 days = floorDiv(seconds, kSecondsPerDay);
    qint64 secondOfDay = seconds % kSecondsPerDay;
    if (secondOfDay < 0) secondOfDay += kSecondsPerDay;
    const CivilDate date = civilFromDays(days);

    QString out;
    out.reserve(30);
    if (date.year >= 0 && date.year <= 9999) {
        appendDigits(out, date.year, 4);
    } else {
        out.append(date.year < 0 ? u'-' : u'+');
        appendDigits(out, date.year < 0 ? -date.year : date.year, 6);
    }
    out.append(u'-');
    appendDigits(out, date.month, 2);
    out.append(u'-');
    appendDigits(out, date.day, 2);
    out.append(u'T');
    appendDigits(out, secondOfDay / 3600, 2);
    out.append(u':');
    appendDigits(out, secondOfDay / 60 % 60, 2);
    out.append(u':');
    appendDigits(out, secondOfDay % 60, 2);
    out.append(u'.');
    appendDigits(out, micros / 1000, 3);
    if (micros % 1000 != 0) appendDigits(out, micros % 1000, 3);
    out.append(u'Z');
    return out;
}

qint64 IsoDateTime::toMSecsSinceEpoch() const
{
    return floorDiv(m_microseconds, kMicrosecondsPerMillisecond);
}

QDateTime IsoDateTime::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toMSecsSinceEpoch(), Qt::UTC);
}
