/*
 * Moves a fake clock between the start and the completion of twelve connects and checks which of
 * the measured latencies are kept.
 */
#include "core/utils/websocket/websocket_connection_quality.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The connection statistics keep only the newest ten connect latencies.
class TestWebSocketConnectionQuality : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheNewestLatencies();
};

void TestWebSocketConnectionQuality::keepsTheNewestLatencies()
{
    ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    WebSocketConnectionQuality quality;
    // The latencies run from 10 to 120 ms, so each value identifies its attempt: 10 and 20 must be
    // gone, the rest oldest first.
    for (int latency = 1; latency <= 12; ++latency) {
        quality.recordConnectionStart();
        clock.advance(latency * 10);
        quality.recordConnectionEstablished();
    }
    QCOMPARE(quality.latencies(), (QList<qint64>{30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketConnectionQuality)
#include "tst_websocket_connection_quality.moc"
