#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

// A point in time as the server's JSON carries it: ISO-8601 text, read to the
// microsecond. QDateTime keeps milliseconds only, and the message history is
// paged with a (createdAt, objectId) cursor that goes back to the server as
// text, so a cut-off microsecond part would skip or repeat messages at a page
// boundary. The value is held in microseconds since the epoch (UTC).
class IsoDateTime
{
public:
    constexpr IsoDateTime() = default; // 1970-01-01T00:00:00.000Z

    static constexpr IsoDateTime fromMicrosecondsSinceEpoch(qint64 microseconds)
    {
        IsoDateTime time;
        time.m_microseconds = microseconds;
        return time;
    }
    // An invalid QDateTime, or one too far out for microseconds, gives the epoch.
    static IsoDateTime fromDateTime(const QDateTime &time);

    // Reads "2026-03-04T05:06:07.089Z" and its relaxed forms: a blank instead
    // of "T", "-" and ":" left out, minutes and seconds optional, any number
    // of fraction digits after "." or "," (those past the sixth are dropped),
    // "Z" or an offset such as "+08:00", "+0800" or "-05". A text without a
    // time zone is a wall-clock time in the local zone. Nothing for any other
    // text or an impossible date (month 13, February 30).
    static std::optional<IsoDateTime> parse(QStringView text);

    // The UTC text: "2026-03-04T05:06:07.089Z", with three more digits when
    // the microsecond part is not zero ("...07.089123Z").
    QString toString() const;

    qint64 toMicrosecondsSinceEpoch() const { return m_microseconds; }
    // Rounded down to the millisecond.
    qint64 toMSecsSinceEpoch() const;
    // In UTC, rounded down to the millisecond.
    QDateTime toDateTime() const;

    friend constexpr auto operator<=>(const IsoDateTime &, const IsoDateTime &) = default;
    friend constexpr bool operator==(const IsoDateTime &, const IsoDateTime &) = default;

private:
    qint64 m_microseconds = 0;
};
