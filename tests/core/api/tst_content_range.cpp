/*
 * Feeds header values to ContentRange::parse and compares the three optional numbers it returns.
 * Qt Test runs parse_data first to build the table, then calls parse once per row. In the rows the
 * first and last byte stand or fall together, while the length is read apart from them, so a bad
 * range can still leave a good length and the reverse.
 */
#include "core/api/content_range.h"
#include "test_registry.h"

#include <QTest>

using OptionalBytes = std::optional<qint64>;
Q_DECLARE_METATYPE(OptionalBytes)

// The Content-Range header of partial answers and refused ranges.
class TestContentRange : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestContentRange::parse_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<OptionalBytes>("firstByte");
    QTest::addColumn<OptionalBytes>("lastByte");
    QTest::addColumn<OptionalBytes>("completeLength");

    const OptionalBytes none;
    // Both ends are inclusive positions as written in the header, so 100-199 gives 100 and 199,
    // not a count.
    QTest::newRow("partial answer") << QByteArray("bytes 100-199/1000") << OptionalBytes(100) << OptionalBytes(199)
                                    << OptionalBytes(1000);
    QTest::newRow("unit in capitals, extra blanks")
        << QByteArray("  BYTES  0-0/5 ") << OptionalBytes(0) << OptionalBytes(0) << OptionalBytes(5);
    QTest::newRow("refused range") << QByteArray("bytes */1000") << none << none << OptionalBytes(1000);
    QTest::newRow("unknown length") << QByteArray("bytes 0-99/*") << OptionalBytes(0) << OptionalBytes(99) << none;
    // The range 9-3 runs backwards, so both ends are dropped, yet the length 10 after the slash is
    // kept.
    QTest::newRow("last before first") << QByteArray("bytes 9-3/10") << none << none << OptionalBytes(10);
    QTest::newRow("another unit") << QByteArray("items 0-1/2") << none << none << OptionalBytes(2);
    QTest::newRow("no slash") << QByteArray("bytes 0-1") << none << none << none;
    QTest::newRow("negative first byte") << QByteArray("bytes -1-5/10") << none << none << OptionalBytes(10);
    // Twenty nines exceed the qint64 maximum of 9223372036854775807, so the length is empty rather
    // than wrapped or clamped, and the range 0-1 still stands.
    QTest::newRow("length too large for 64 bits")
        << QByteArray("bytes 0-1/99999999999999999999") << OptionalBytes(0) << OptionalBytes(1) << none;
    QTest::newRow("largest 64-bit length")
        << QByteArray("bytes */9223372036854775807") << none << none << OptionalBytes(9223372036854775807LL);
    // The length is the digits after the first slash that has some, however odd the rest.
    QTest::newRow("lenient length") << QByteArray("x/y/42z") << none << none << OptionalBytes(42);
    QTest::newRow("empty") << QByteArray() << none << none << none;
}

void TestContentRange::parse()
{
    QFETCH(QByteArray, value);
    QFETCH(OptionalBytes, firstByte);
    QFETCH(OptionalBytes, lastByte);
    QFETCH(OptionalBytes, completeLength);

    const ContentRange range = ContentRange::parse(value);
    QCOMPARE(range.firstByte, firstByte);
    QCOMPARE(range.lastByte, lastByte);
    QCOMPARE(range.completeLength, completeLength);
}

BREVANT_TEST_APPLESS_MAIN(TestContentRange)
#include "tst_content_range.moc"
