/*
 * Checks three kinds of time label against a pinned clock and zone, and checks the clock's local
 * time against the C library when no zone is pinned. Label rows name wall-clock times in a zone;
 * addRow() turns them into instants through wallTime(), and labels() pins the clock and calls the
 * function that the row selects. TZ and the clock override are process-wide state, so the system
 * zone test restores both when it ends.
 */
#include "core/utils/clock.h"
#include "core/utils/date_time_formatting.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QScopeGuard>
#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {
enum class Label { message, shortString, friendly };

// "yyyy-MM-dd HH:mm[:ss]" on the wall clock of `zone` ("...Z": in UTC), handed
// over in UTC like a server timestamp, so a label that skips the conversion to
// local time shows the wrong hour. Invalid when the wall time does not exist.
QDateTime wallTime(const QTimeZone &zone, QString text, bool keepZone = false)
{
    // The Z has to go before the length is tested: "2026-10-25 01:30Z" has 17 characters and would
    // be taken for a time with seconds, while the 16 left mean HH:mm.
    const bool utc = text.endsWith(u'Z');
    if (utc) text.chop(1);
    const QDate date = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
    const QTime time = QTime::fromString(text.mid(11), text.size() > 16 ? u"HH:mm:ss"_s : u"HH:mm"_s);
    const QDateTime result(date, time, utc ? QTimeZone::utc() : zone);
    // QDateTime moves a time that falls into a spring gap to one that exists, so a changed clock
    // time gives it away. labels() then fails on the invalid value instead of testing another hour
    // than the row says.
    if (result.time() != time) return {};
    return keepZone ? result : result.toUTC();
}

// zoneId is the reader's zone and the wall clock of now. The value is read on the same clock
// unless valueZoneId is given; then it uses that zone's clock and keeps the zone attached instead
// of going to UTC.
void addRow(const char *name, Label label, const char *zoneId, const char *now, const char *value,
            const QString &expected, const char *valueZoneId = nullptr)
{
    const QTimeZone zone(zoneId);
    const QDateTime valueTime = valueZoneId ? wallTime(QTimeZone(valueZoneId), QString::fromLatin1(value), true)
                                            : wallTime(zone, QString::fromLatin1(value));
    QTest::newRow(name) << QByteArray(zoneId) << wallTime(zone, QString::fromLatin1(now)) << valueTime << label
                        << expected;
}
} // namespace

Q_DECLARE_METATYPE(Label)

class TestDateTimeFormatting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void labels_data();
    void labels();
    void systemZoneAsTheCLibrarySeesIt_data();
    void systemZoneAsTheCLibrarySeesIt();
};

void TestDateTimeFormatting::initTestCase()
{
    // An odd system zone (+12:45/+13:45), so a label that reads the system zone
    // instead of the clock's shows it in every row.
    qputenv("TZ", ":Pacific/Chatham");
    tzset();
    // Proves that the zone took effect: June is standard time there, +12:45 or 45900 s, above the
    // 43200 s asked for.
    QVERIFY(QDateTime(QDate(2026, 6, 17), QTime(12, 0), QTimeZone::utc()).toLocalTime().offsetFromUtc() >= 12 * 3600);
}

void TestDateTimeFormatting::labels_data()
{
    QTest::addColumn<QByteArray>("zoneId");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<Label>("label");
    QTest::addColumn<QString>("expected");

    const auto msg = Label::message;
    const auto shortStr = Label::shortString;
    const auto friendly = Label::friendly;
    const char *sh = "Asia/Shanghai";

    // formatMessageTime: yesterday is yesterday's local date in every zone.
    for (const char *zone : {"Asia/Shanghai", "America/Los_Angeles", "Pacific/Kiritimati", "UTC", "Asia/Kolkata"})
        addRow(qPrintable(u"msg: yesterday 23:59 at 00:01, "_s + QLatin1StringView(zone)), msg, zone,
               "2026-06-17 00:01", "2026-06-16 23:59", u"昨天 23:59"_s);
    addRow("msg: today, before the UTC date change (east)", msg, sh, "2026-06-17 07:00", "2026-06-17 00:30",
           u"00:30"_s);
    // In UTC these are 01:00 on the 18th and 23:00 on the 17th, so comparing UTC dates would say
    // yesterday.
    addRow("msg: today, after the UTC date change (west)", msg, "America/Los_Angeles", "2026-06-17 18:00",
           "2026-06-17 16:00", u"16:00"_s);
    addRow("msg: yesterday on the same UTC date", msg, "Pacific/Kiritimati", "2026-06-17 09:00", "2026-06-16 15:00",
           u"昨天 15:00"_s);
    // 08:00 in Shanghai is midnight UTC and 17:00 on the previous day in Los Angeles, so date and
    // time both change.
    addRow("msg: value in another zone is shown locally", msg, "America/Los_Angeles", "2026-06-17 10:00",
           "2026-06-17 08:00", u"昨天 17:00"_s, sh);
    addRow("msg: 2 days ago, Monday 周一", msg, sh, "2026-06-17 10:00", "2026-06-15 08:05", u"周一 08:05"_s);
    addRow("msg: Sunday 周日", msg, sh, "2026-06-17 10:00", "2026-06-14 21:00", u"周日 21:00"_s);
    addRow("msg: 6 days ago is a weekday", msg, sh, "2026-06-17 10:00", "2026-06-11 09:00", u"周四 09:00"_s);
    // Only 6 days and 2 minutes have passed, but the dates are 7 apart, and the weekday form ends
    // there.
    addRow("msg: 7 calendar days ago is the full date, though under 7x24 h", msg, sh, "2026-06-17 00:01",
           "2026-06-10 23:59", u"2026-06-10 23:59"_s);
    addRow("msg: other year", msg, sh, "2026-06-17 10:00", "2025-12-31 08:00", u"2025-12-31 08:00"_s);
    addRow("msg: later today", msg, sh, "2026-06-17 10:00", "2026-06-17 18:00", u"18:00"_s);
    // The day difference is negative here, which still falls in the weekday form; the next row
    // shows that a new year does not change that.
    addRow("msg: future day is a weekday", msg, sh, "2026-06-17 10:00", "2026-06-18 09:00", u"周四 09:00"_s);
    addRow("msg: next year is a weekday", msg, sh, "2026-06-17 10:00", "2027-01-01 09:00", u"周五 09:00"_s);
    // Days with a daylight-saving change count calendar days: the span between
    // the two local midnights is 23 h after a spring change.
    addRow("msg: DST Berlin spring, yesterday over a 23 h day", msg, "Europe/Berlin", "2026-03-30 10:00",
           "2026-03-29 20:00", u"昨天 20:00"_s);
    // The midnights are 167 h apart, and 167 / 24 cuts to 6, which would give a weekday instead of
    // the full date.
    addRow("msg: DST Berlin spring, 7 days over a 23 h day", msg, "Europe/Berlin", "2026-04-02 10:00",
           "2026-03-26 09:00", u"2026-03-26 09:00"_s);
    addRow("msg: DST Berlin spring, today across the gap", msg, "Europe/Berlin", "2026-03-29 12:00", "2026-03-29 01:30",
           u"01:30"_s);
    // 02:30 comes twice on this day, so the row names the instant in UTC; 01:30Z is the second
    // one, after the change.
    addRow("msg: DST Berlin autumn, repeated hour yesterday", msg, "Europe/Berlin", "2026-10-26 00:30",
           "2026-10-25 01:30Z", u"昨天 02:30"_s);
    addRow("msg: DST New York spring, yesterday 23:59 at 00:01", msg, "America/New_York", "2026-03-09 00:01",
           "2026-03-08 23:59", u"昨天 23:59"_s);
    addRow("msg: DST New York autumn, yesterday 23:59 at 00:01", msg, "America/New_York", "2026-11-02 00:01",
           "2026-11-01 23:59", u"昨天 23:59"_s);
    // Santiago's spring change skips local midnight itself.
    addRow("msg: DST Santiago, yesterday was the day without a midnight", msg, "America/Santiago", "2026-09-07 09:00",
           "2026-09-06 01:30", u"昨天 01:30"_s);
    addRow("msg: DST Santiago, today has no midnight", msg, "America/Santiago", "2026-09-06 10:00", "2026-09-05 23:30",
           u"昨天 23:30"_s);

    // toShortString: calendar day, then calendar year, in local time.
    addRow("short: same day", shortStr, sh, "2026-06-17 10:00", "2026-06-17 09:05", u"09:05"_s);
    addRow("short: later the same day", shortStr, sh, "2026-06-17 10:00", "2026-06-17 23:00", u"23:00"_s);
    addRow("short: same local day, previous UTC day", shortStr, sh, "2026-01-01 07:00", "2026-01-01 00:30", u"00:30"_s);
    addRow("short: yesterday, same year", shortStr, sh, "2026-06-17 10:00", "2026-06-16 23:59", u"6月16日"_s);
    addRow("short: same year, no leading zeros", shortStr, sh, "2026-06-17 10:00", "2026-03-05 10:00", u"3月5日"_s);
    addRow("short: previous local year, same UTC year", shortStr, sh, "2026-01-01 07:00", "2025-12-31 23:30",
           u"2025年12月31日"_s);
    addRow("short: other year, no leading zeros", shortStr, sh, "2026-06-17 10:00", "2025-01-02 10:00",
           u"2025年1月2日"_s);

    // toFriendlyString: elapsed time first, then calendar year.
    addRow("friendly: 2:59 old", friendly, sh, "2026-06-17 10:00:00", "2026-06-17 09:57:01", u"刚刚"_s);
    addRow("friendly: 3:00 old", friendly, sh, "2026-06-17 10:00:00", "2026-06-17 09:57:00", u"3分钟前"_s);
    addRow("friendly: 59:59 old", friendly, sh, "2026-06-17 10:00:00", "2026-06-17 09:00:01", u"59分钟前"_s);
    addRow("friendly: 1 h old", friendly, sh, "2026-06-17 10:00:00", "2026-06-17 09:00:00", u"09:00"_s);
    // Under 24 h the label is the bare clock time, even when it belongs to yesterday's date.
    addRow("friendly: 23 h old on the previous day", friendly, sh, "2026-06-17 10:00", "2026-06-16 11:00", u"11:00"_s);
    addRow("friendly: 24 h old", friendly, sh, "2026-06-17 10:00", "2026-06-16 10:00", u"昨天 10:00"_s);
    // Yesterday here means 24 h up to but not including 48 h of elapsed time, not the previous
    // date: the 15th is two dates back.
    addRow("friendly: 47:59 old, two calendar days back", friendly, sh, "2026-06-17 10:00", "2026-06-15 10:01",
           u"昨天 10:01"_s);
    addRow("friendly: 48 h old, same year", friendly, sh, "2026-06-17 10:00", "2026-06-15 10:00", u"6月15日 10:00"_s);
    addRow("friendly: same year, no leading zeros on the date", friendly, sh, "2026-06-17 10:00", "2026-03-05 08:07",
           u"3月5日 08:07"_s);
    addRow("friendly: other year", friendly, sh, "2026-06-17 10:00", "2025-06-09 08:00", u"2025年06月09日"_s);
    // The value has to be at least 48 h old: a younger one would get a time or yesterday label
    // before the year is looked at.
    addRow("friendly: other local year, same UTC year", friendly, sh, "2026-01-01 07:00", "2025-12-29 20:00",
           u"2025年12月29日"_s);
    // A negative age is below 3 minutes, so a value two hours ahead reads as just now.
    addRow("friendly: future", friendly, sh, "2026-06-17 10:00", "2026-06-17 12:00", u"刚刚"_s);
    addRow("friendly: DST Berlin spring, 23 h old is the time", friendly, "Europe/Berlin", "2026-03-29 12:00",
           "2026-03-28 12:00", u"12:00"_s);
    addRow("friendly: DST Berlin autumn, 25 h old is yesterday", friendly, "Europe/Berlin", "2026-10-25 12:00",
           "2026-10-24 12:00", u"昨天 12:00"_s);
}

void TestDateTimeFormatting::labels()
{
    QFETCH(QByteArray, zoneId);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, value);
    QFETCH(Label, label);
    QFETCH(QString, expected);

    const QTimeZone zone(zoneId);
    QVERIFY2(zone.isValid(), zoneId.constData());
    QVERIFY(now.isValid());
    QVERIFY(value.isValid());

    // Pins the zone as well as the time, so the odd TZ from initTestCase() must not show in the
    // label.
    ScopedClock clock(now, zone);
    switch (label) {
    case Label::message:
        QCOMPARE(formatMessageTime(value), expected);
        break;
    case Label::shortString:
        QCOMPARE(DateTimeFormatting::toShortString(value), expected);
        break;
    case Label::friendly:
        QCOMPARE(DateTimeFormatting::toFriendlyString(value), expected);
        break;
    }
}

void TestDateTimeFormatting::systemZoneAsTheCLibrarySeesIt_data()
{
    QTest::addColumn<QByteArray>("zoneId");
    QTest::addColumn<QDateTime>("from");

    // Two days around each change, from the local evening before it.
    QTest::newRow("Berlin spring, 02:00 skipped")
        << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 3, 28), QTime(12, 0), QTimeZone::utc());
    QTest::newRow("Berlin autumn, 02:00-03:00 twice")
        << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 10, 24), QTime(12, 0), QTimeZone::utc());
    QTest::newRow("New York spring") << QByteArray("America/New_York")
                                     << QDateTime(QDate(2026, 3, 7), QTime(18, 0), QTimeZone::utc());
    QTest::newRow("Santiago spring, no local midnight")
        << QByteArray("America/Santiago") << QDateTime(QDate(2026, 9, 5), QTime(18, 0), QTimeZone::utc());
    QTest::newRow("Santiago autumn, 23:00-24:00 twice")
        << QByteArray("America/Santiago") << QDateTime(QDate(2026, 4, 4), QTime(18, 0), QTimeZone::utc());
    // The offset moves by 30 minutes, which a rule working in whole hours would miss.
    QTest::newRow("Lord Howe, half-hour change")
        << QByteArray("Australia/Lord_Howe") << QDateTime(QDate(2026, 10, 3), QTime(6, 0), QTimeZone::utc());
    QTest::newRow("Shanghai, no change") << QByteArray("Asia/Shanghai")
                                         << QDateTime(QDate(2026, 6, 16), QTime(8, 0), QTimeZone::utc());
}

// With no zone pinned, labels read the system's zone from Qt's copy of its
// rules instead of the C library's: every local date and clock time, and
// "today" as the clock walks minute by minute over the local midnights and
// the changes, must come out as the C library's.
void TestDateTimeFormatting::systemZoneAsTheCLibrarySeesIt()
{
    QFETCH(QByteArray, zoneId);
    QFETCH(QDateTime, from);

    // Kept for the guard below, so later rows start from the same system zone.
    const QByteArray systemZone = qgetenv("TZ");
    qputenv("TZ", ":" + zoneId);
    tzset();
    // The zone is read again at once, not after the periodic check.
    Clock::setLocalTimeZoneForTesting({});
    QDateTime instant = from;
    // The lambda holds instant by reference, so assigning to it in the loop moves the clock.
    Clock::setNowForTesting([&instant] { return instant; });
    // Runs on an early return from a failed QVERIFY2 too. It is declared after instant and so
    // destroyed first, which removes the clock's reference before the variable goes. TZ is put
    // back before the zone is read again.
    const auto restore = qScopeGuard([&systemZone] {
        Clock::setNowForTesting({});
        qputenv("TZ", systemZone);
        tzset();
        Clock::setLocalTimeZoneForTesting({});
    });

    const QString format = u"yyyy-MM-dd HH:mm"_s;
    // This is 2880 minutes; with both ends included the loop checks 2881 instants. The clock then
    // stays at from + 48 h for the label check after it, whose value is from + 24 h.
    const qint64 minutes = 2 * 24 * 60;
    for (qint64 minute = 0; minute <= minutes; ++minute) {
        // Steps are real minutes in UTC, so an hour that occurs twice is visited twice and a
        // skipped one never.
        instant = from.addSecs(minute * 60);
        const QDateTime library = instant.toLocalTime();
        const QString where = instant.toString(Qt::ISODate);
        // Two QDateTime values compare by instant and would be equal whatever zone they show, so
        // the printed local time is compared instead.
        QVERIFY2(Clock::toLocalZone(instant).toString(format) == library.toString(format), qPrintable(where));
        QVERIFY2(Clock::localToday() == library.date(), qPrintable(where));
    }
    // A label of a day before the last minute: yesterday, in the C library's clock time.
    QCOMPARE(formatMessageTime(from.addSecs(minutes * 60 - 24 * 3600)),
             u"昨天 "_s + from.addSecs(minutes * 60 - 24 * 3600).toLocalTime().toString(u"HH:mm"_s));
}

BREVANT_TEST_APPLESS_MAIN(TestDateTimeFormatting)
#include "tst_date_time_formatting.moc"
