#pragma once

#include <QDateTime>
#include <QTimeZone>

// Pins the process clock (and optionally the local time zone) for one test.
class ScopedClock
{
public:
    explicit ScopedClock(QDateTime instant, QTimeZone localZone = {});
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

    void set(QDateTime instant) { m_instant = std::move(instant); }
    void advance(qint64 milliseconds) { m_instant = m_instant.addMSecs(milliseconds); }
    const QDateTime &instant() const { return m_instant; }

private:
    QDateTime m_instant;
};
