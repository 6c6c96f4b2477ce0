#include "fake_message_exchange.h"
#include "features/chat/message_service.h"
#include "message_service_fixture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr int kDrainedMessages = 100;
constexpr auto kDrainAcknowledgementDelay = 5ms;
} // namespace

// The resend of the failed-message queue on reconnect: kDrainedMessages
// messages queued while offline, each acknowledged by the fake server
// kDrainAcknowledgementDelay after it arrived; one round is the time from the
// connection's coming up to the last acknowledgement. The messages go out one
// at a time, so the figure is about 100 x (delay + one round trip); what it
// shows is how much the service adds to the delay.
// Run: bench_message_service [-iterations N]; read the "drain" line.
class BenchMessageService : public QObject
{
    Q_OBJECT

private slots:
    void drainOnReconnect();
};

void BenchMessageService::drainOnReconnect()
{
    qint64 total = 0;
    int rounds = 0;
    // QBENCHMARK's own figure includes each round's set-up (server, sign-in,
    // 100 offline sends); the line below is the drain alone.
    QBENCHMARK
    {
        auto fixture = std::make_unique<MessageServiceFixture>();
        QVERIFY(fixture->start({}));
        fixture->exchange.setDefaultAcknowledgement({.delay = kDrainAcknowledgementDelay});
        for (int i = 0; i < kDrainedMessages; ++i)
            QVERIFY(!runTask(fixture->sendText(u"temp_%1_0"_s.arg(i), u"message %1"_s.arg(i))));
        QCOMPARE(fixture->service->failedMessageCount(), kDrainedMessages);

        QEventLoop drained;
        int acknowledged = 0;
        QElapsedTimer clock;
        QObject::connect(fixture->service.get(), &MessageService::connectedChanged, &drained, [&] { clock.start(); });
        QObject::connect(fixture->service.get(), &MessageService::messageAcknowledged, &drained, [&] {
            if (++acknowledged == kDrainedMessages) drained.quit();
        });
        QTimer::singleShot(30000, &drained, &QEventLoop::quit);
        fixture->connect();
        if (acknowledged < kDrainedMessages) drained.exec();
        QCOMPARE(acknowledged, kDrainedMessages);
        total += clock.elapsed();
        ++rounds;
    }
    qInfo("drain: %d messages with a %lld ms acknowledgement in %.1f ms (%.2f ms per message)", kDrainedMessages,
          qlonglong(kDrainAcknowledgementDelay.count()), double(total) / rounds,
          double(total) / rounds / kDrainedMessages);
}

BREVANT_TEST_GUILESS_MAIN(BenchMessageService)
#include "bench_message_service.moc"
