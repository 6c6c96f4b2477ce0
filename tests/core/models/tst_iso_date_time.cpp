/*
 * Checks the conversion between ISO 8601 text and a count of microseconds since the epoch in both
 * directions, along with the bridge to QDateTime. Qt Test calls a _data slot first and then runs
 * the slot it is named after once per row. Expected instants are mostly written as distances from
 * one fixed moment, so a row shows directly what its fraction, offset or missing unit contributes.
 * Texts without a zone depend on the local time zone, so those tests hold a ScopedClock while they
 * parse.
 */
#include "core/models/iso_date_time.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {
// 2026-03-04T05:06:07Z in microseconds since the epoch.
constexpr qint64 kBase = 1772600767LL * 1'000'000;
// The LL suffix matters: 3600 * 1,000,000 is 3.6 billion, more than a 32-bit int can hold.
constexpr qint64 kHour = 3600LL * 1'000'000;
} // namespace

class TestIsoDateTime : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void writesUtc_data();
    void writesUtc();
    void writesExtremes_data();
    void writesExtremes();
    void localTimeWithoutZone();
    void localTimeAroundYearZero_data();
    void localTimeAroundYearZero();
    void dateTimeConversions();
};

void TestIsoDateTime::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("microseconds");

    QTest::newRow("server form, milliseconds") << u"2026-03-04T05:06:07.089Z"_s << kBase + 89'000;
    QTest::newRow("blank instead of T") << u"2026-03-04 05:06:07.089Z"_s << kBase + 89'000;
    QTest::newRow("six fraction digits kept") << u"2026-03-04T05:06:07.089123Z"_s << kBase + 89'123;
    // The extra digits are cut, not rounded: .0891239 would round to 089124 microseconds, but
    // 089123 is expected.
    QTest::newRow("digits past the sixth dropped") << u"2026-03-04T05:06:07.0891239Z"_s << kBase + 89'123;
    QTest::newRow("one fraction digit") << u"2026-03-04T05:06:07.5Z"_s << kBase + 500'000;
    QTest::newRow("comma as decimal sign") << u"2026-03-04T05:06:07,5Z"_s << kBase + 500'000;
    QTest::newRow("no fraction") << u"2026-03-04T05:06:07Z"_s << kBase;
    QTest::newRow("lower-case z") << u"2026-03-04T05:06:07z"_s << kBase;
    QTest::newRow("blank before Z") << u"2026-03-04 05:06:07 Z"_s << kBase;
    // The offset is subtracted to reach UTC: 13:06:07 at +08:00 and 01:36:07 at -03:30 both give
    // 05:06:07Z.
    QTest::newRow("offset +08:00") << u"2026-03-04T13:06:07.089+08:00"_s << kBase + 89'000;
    QTest::newRow("offset +0800") << u"2026-03-04T13:06:07+0800"_s << kBase;
    QTest::newRow("offset hours only") << u"2026-03-04T00:06:07-05"_s << kBase;
    QTest::newRow("offset -03:30") << u"2026-03-04T01:36:07-03:30"_s << kBase;
    // Going back 20 hours from 01:06:07 on 5 March lands at 05:06:07 on 4 March, so the date has
    // to move with the time.
    QTest::newRow("offset crosses the day") << u"2026-03-05T01:06:07+20:00"_s << kBase;
    QTest::newRow("basic format") << u"20260304T050607Z"_s << kBase;
    // Units left out count as zero. 05:06Z is 7 seconds before kBase, and 05Z is 6 * 60 + 7 = 367
    // seconds before it.
    QTest::newRow("minutes only") << u"2026-03-04T05:06Z"_s << kBase - 7'000'000;
    QTest::newRow("hour only") << u"2026-03-04T05Z"_s << kBase - (6 * 60 + 7) * 1'000'000LL;
    QTest::newRow("leap day") << u"2024-02-29T00:00:00Z"_s << 1709164800LL * 1'000'000;
    // Qt Test requires a streamed value to have exactly the type of its column, and a plain -1
    // would be an int.
    QTest::newRow("before the epoch") << u"1969-12-31T23:59:59.999999Z"_s << qint64(-1);
    QTest::newRow("epoch") << u"1970-01-01T00:00:00.000Z"_s << qint64(0);
}

void TestIsoDateTime::parse()
{
    QFETCH(QString, text);
    QFETCH(qint64, microseconds);

    const auto time = IsoDateTime::parse(text);
    // QVERIFY leaves the function when it fails, so the dereference below is not reached with an
    // empty optional.
    QVERIFY(time);
    QCOMPARE(time->toMicrosecondsSinceEpoch(), microseconds);
}

void TestIsoDateTime::refused_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("words") << u"yesterday"_s;
    QTest::newRow("epoch number as text") << u"1772600767089"_s;
    QTest::newRow("month 13") << u"2026-13-04T05:06:07Z"_s;
    QTest::newRow("February 30") << u"2026-02-30T05:06:07Z"_s;
    QTest::newRow("February 29 of a common year") << u"2026-02-29T00:00:00Z"_s;
    QTest::newRow("hour 24") << u"2026-03-04T24:00:00Z"_s;
    QTest::newRow("minute 60") << u"2026-03-04T05:60:00Z"_s;
    QTest::newRow("decimal sign without digits") << u"2026-03-04T05:06:07.Z"_s;
    QTest::newRow("trailing text") << u"2026-03-04T05:06:07Zjunk"_s;
    QTest::newRow("offset cut short") << u"2026-03-04T05:06:07+08:"_s;
    QTest::newRow("slashes") << u"2026/03/04 05:06:07"_s;
    // A date alone is accepted and means local midnight, as localTimeWithoutZone shows, but a zone
    // needs a time before it.
    QTest::newRow("zone without a time") << u"2026-03-04Z"_s;
    QTest::newRow("one-digit month") << u"2026-3-04T05:06:07Z"_s;
}

void TestIsoDateTime::refused()
{
    QFETCH(QString, text);
    QVERIFY(!IsoDateTime::parse(text));
}

void TestIsoDateTime::writesUtc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    // What the server sent comes back byte for byte.
    QTest::newRow("milliseconds") << u"2026-03-04T05:06:07.123Z"_s << u"2026-03-04T05:06:07.123Z"_s;
    QTest::newRow("microseconds") << u"2026-03-04T05:06:07.123456Z"_s << u"2026-03-04T05:06:07.123456Z"_s;
    QTest::newRow("zero milliseconds") << u"2026-03-04T05:06:07.000Z"_s << u"2026-03-04T05:06:07.000Z"_s;
    // Other forms are written in the one UTC form.
    QTest::newRow("no fraction gains .000") << u"2026-03-04T05:06:07Z"_s << u"2026-03-04T05:06:07.000Z"_s;
    QTest::newRow("offset written as UTC") << u"2026-03-04T13:06:07.5+08:00"_s << u"2026-03-04T05:06:07.500Z"_s;
    // The fraction has three digits, or six when the part below a millisecond is not zero: .123456
    // stays whole while .123000 shrinks to .123.
    QTest::newRow("zero micro part not written") << u"2026-03-04T05:06:07.123000Z"_s << u"2026-03-04T05:06:07.123Z"_s;
    QTest::newRow("before the epoch") << u"1969-12-31T23:59:59.999999Z"_s << u"1969-12-31T23:59:59.999999Z"_s;
    QTest::newRow("year 1") << u"0001-01-01T00:00:00Z"_s << u"0001-01-01T00:00:00.000Z"_s;
    // Years beyond four digits carry a sign and are padded to six digits, so 12026 is written as
    // +012026.
    QTest::newRow("six-digit year") << u"+012026-03-04T05:06:07Z"_s << u"+012026-03-04T05:06:07.000Z"_s;
}

void TestIsoDateTime::writesUtc()
{
    QFETCH(QString, text);
    QFETCH(QString, written);

    const auto time = IsoDateTime::parse(text);
    QVERIFY(time);
    QCOMPARE(time->toString(), written);
    // Both sides are optionals, so a written text that fails to parse is caught here too.
    QCOMPARE(IsoDateTime::parse(written), time);
}

void TestIsoDateTime::writesExtremes_data()
{
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<QString>("written");

    // Within a second of either end of qint64 the whole seconds times 10^6 no longer fit.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << u"+294247-01-10T04:00:54.775807Z"_s;
    // The fraction counts forward from the whole second below. The minimum is
    // -9223372036854775808, so that second is -9223372036855 and the rest is 1,000,000 - 775,808 =
    // 224,192 microseconds. That second times 10^6 is already below the range of qint64.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << u"-290308-12-21T19:59:05.224192Z"_s;
    QTest::newRow("one above the smallest")
        << std::numeric_limits<qint64>::min() + 1 << u"-290308-12-21T19:59:05.224193Z"_s;
}

void TestIsoDateTime::writesExtremes()
{
    QFETCH(qint64, microseconds);
    QFETCH(QString, written);
    QCOMPARE(IsoDateTime::fromMicrosecondsSinceEpoch(microseconds).toString(), written);
}

void TestIsoDateTime::localTimeWithoutZone()
{
    // A text without a zone is a wall-clock time where the user is.
    ScopedClock clock(QDateTime(QDate(2026, 3, 4), QTime(0, 0), QTimeZone::utc()), QTimeZone("Asia/Shanghai"));
    // Shanghai is eight hours ahead of UTC, so 13:06:07.089 there is 05:06:07.089Z.
    QCOMPARE(IsoDateTime::parse(u"2026-03-04T13:06:07.089"_s)->toMicrosecondsSinceEpoch(), kBase + 89'000);
    // A bare date is midnight in the local zone. Taking 5:06:07 off kBase gives midnight UTC on 4
    // March, and 8 hours more give midnight in Shanghai, which is 16:00Z on 3 March.
    QCOMPARE(IsoDateTime::parse(u"2026-03-04"_s)->toMicrosecondsSinceEpoch(),
             kBase - (5 * 3600 + 6 * 60 + 7) * 1'000'000LL - 8 * kHour);
}

void TestIsoDateTime::localTimeAroundYearZero_data()
{
    QTest::addColumn<QString>("date");

    QTest::newRow("year 1") << u"0001-06-01"_s;
    QTest::newRow("year 0") << u"0000-06-01"_s;
    QTest::newRow("year -1") << u"-000001-06-01"_s;
    // QDate goes from year -1 straight to year 1, while the text counts a year 0. Year -4 of the
    // text is therefore year -5 for QDate, and a reader that mixes up the two would lose this leap
    // day.
    QTest::newRow("leap day of year -4") << u"-000004-02-29"_s;
}

void TestIsoDateTime::localTimeAroundYearZero()
{
    // The same wall-clock text reads the same day with or without a zone,
    // also where the calendar has no year 0.
    QFETCH(QString, date);
    ScopedClock clock(QDateTime(QDate(2026, 3, 4), QTime(0, 0), QTimeZone::utc()), QTimeZone(3600));
    // The pinned zone is 3600 seconds ahead of UTC, so 01:00 local is 00:00Z on the same date and
    // both texts name one instant.
    const auto local = IsoDateTime::parse(date + u"T01:00:00"_s);
    const auto utc = IsoDateTime::parse(date + u"T00:00:00Z"_s);
    QVERIFY(local);
    QVERIFY(utc);
    QCOMPARE(local->toString(), utc->toString());
}

void TestIsoDateTime::dateTimeConversions()
{
    const QDateTime utc(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::utc());
    const IsoDateTime time = IsoDateTime::fromDateTime(utc);
    QCOMPARE(time.toMicrosecondsSinceEpoch(), kBase + 89'000);
    QCOMPARE(time.toDateTime(), utc);
    // Comparing two QDateTime values compares instants only, so the time spec needs a check of its
    // own.
    QCOMPARE(time.toDateTime().timeSpec(), Qt::UTC);
    // Rounded down, also before the epoch.
    QCOMPARE(IsoDateTime::fromMicrosecondsSinceEpoch(-1).toMSecsSinceEpoch(), qint64(-1));
    // 1999 microseconds are 1.999 ms and give 1. The -1 above is -0.001 ms and gives -1, where
    // plain integer division would give 0.
    QCOMPARE(IsoDateTime::fromMicrosecondsSinceEpoch(1999).toMSecsSinceEpoch(), qint64(1));
    QVERIFY(IsoDateTime::fromMicrosecondsSinceEpoch(1) < IsoDateTime::fromMicrosecondsSinceEpoch(2));
    // Past what microseconds can hold, like an invalid value.
    QCOMPARE(IsoDateTime::fromDateTime(QDateTime(QDate(300000, 1, 1), QTime(0, 0), QTimeZone::utc())), IsoDateTime());
}

BREVANT_TEST_GUILESS_MAIN(TestIsoDateTime)
#include "tst_iso_date_time.moc"
