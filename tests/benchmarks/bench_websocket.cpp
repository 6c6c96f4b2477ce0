#include "core/models/message_model.h"
#include "core/services/unified_message_router.h"
#include "core/utils/clock.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_websocket_channel.h"
#include "run_task.h"
#include "server_crypto.h"
#include "test_registry.h"
#include "websocket_session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kBenchUserId = u"u1001"_s;
const QString kBenchToken = u"tok-bench"_s;
// Frames in flight per round: enough to keep the socket busy, few enough to
// stay far from any socket buffer limit.
constexpr int kFramesPerRound = 100;
// What the inbound path should sustain on one core.
constexpr double kInboundAimFramesPerSecond = 50000;

// A chat message frame, as the server pushes it, whose JSON text is `bytes` long.
QJsonObject frameOfSize(int bytes)
{
    QJsonObject content{{u"type"_s, u"text"_s}, {u"text"_s, QString()}};
    QJsonObject data{{u"objectId"_s, u"m1"_s},
                     {u"tempMessageId"_s, u"temp_1"_s},
                     {u"conversationId"_s, u"sc_u1001_u2002"_s},
                     {u"userId"_s, u"u2002"_s},
                     {u"createdAt"_s, u"2026-03-04T05:06:07.123Z"_s},
                     {u"content"_s, content}};
    QJsonObject frame{{u"type"_s, u"newMessage"_s}, {u"data"_s, data}};
    const int overhead = int(QJsonDocument(frame).toJson(QJsonDocument::Compact).size());
    content[u"text"_s] = QString(bytes - overhead, u'x');
    data[u"content"_s] = content;
    frame[u"data"_s] = data;
    Q_ASSERT(QJsonDocument(frame).toJson(QJsonDocument::Compact).size() == bytes);
    return frame;
}

WebSocketService::Dependencies dependencies(WebSocketSession &session, WebSocketService::ChannelFactory factory = {})
{
    return {.api = session.api,
            .device = session.device,
            .encryption = session.encryption,
            .timings = {},
            .channelFactory = std::move(factory),
            .connectivity = {}};
}
} // namespace

// The transport's own paths, frames per second:
// - roundTrip: WebSocketService::sendMessage seals and writes each frame, the
//   fake server opens it, seals it again and echoes it over loopback, and the
//   service opens it and routes it to the router's subscriber as a MessageModel;
// - inbound: sealed frames as a socket hands them over, through the service's
//   receive pipeline and the router to typed events, on one core, without the
//   socket (aim: kInboundAimFramesPerSecond).
// Every round sends kFramesPerRound frames and waits for all their events.
// Run: bench_websocket [-iterations N]; CTest runs each case briefly. Build
// Release (the default) for figures; read the frames-per-second lines.
class BenchWebSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTrip_data() { sizes(); }
    void roundTrip();
    void inbound_data() { sizes(); }
    void inbound();

private:
    static void sizes();
    // Runs the event loop until `count` messages reached the router's subscriber.
    void waitForMessages(int count);
    // Runs rounds of kFramesPerRound calls of `sendOne`, each waiting for all
    // its messages, under QBENCHMARK; logs and returns the frames per second.
    double measure(const char *path, const std::function<void()> &sendOne,
                   const std::function<void()> &afterRound = {});

    std::unique_ptr<WebSocketSession> m_session;
    int m_messages = 0;
    int m_awaited = 0;
    QEventLoop *m_waiting = nullptr;
};

void BenchWebSocket::initTestCase()
{
    m_session = std::make_unique<WebSocketSession>();
    QVERIFY(m_session->start(kBenchToken, kBenchUserId));
    connect(&UnifiedMessageRouter::instance(), &UnifiedMessageRouter::onNewMessage, this, [this] {
        if (++m_messages >= m_awaited && m_waiting) m_waiting->quit();
    });
}

void BenchWebSocket::cleanupTestCase()
{
    m_session.reset();
}

void BenchWebSocket::sizes()
{
    QTest::addColumn<int>("frameBytes");
    QTest::newRow("chat frame, 256 B") << 256;
    QTest::newRow("long message, 4 KiB") << 4096;
}

void BenchWebSocket::waitForMessages(int count)
{
    m_awaited = count;
    if (m_messages < count) {
        // Not QTest::qWaitFor: it sleeps 10 ms between event passes, which would be measured too.
        QEventLoop loop;
        m_waiting = &loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        m_waiting = nullptr;
    }
}

double BenchWebSocket::measure(const char *path, const std::function<void()> &sendOne,
                               const std::function<void()> &afterRound)
{
    qint64 frames = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QBENCHMARK
    {
        m_messages = 0;
        for (int i = 0; i < kFramesPerRound; ++i)
            sendOne();
        waitForMessages(kFramesPerRound);
        if (m_messages != kFramesPerRound) qFatal("bench_websocket: a round lost messages");
        frames += kFramesPerRound;
        if (afterRound) afterRound();
    }
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    const double perSecond = double(frames) / seconds;
    qInfo("bench_websocket: %s, %s: %.0f frames/s (%lld frames in %.3f s)", path, QTest::currentDataTag(), perSecond,
          frames, seconds);
    return perSecond;
}

void BenchWebSocket::roundTrip()
{
    QFETCH(int, frameBytes);
    const QJsonObject frame = frameOfSize(frameBytes);
    m_session->endpoint.setEcho(true);
    WebSocketService service(dependencies(*m_session));
    runTask(service.connect(kBenchToken, kBenchUserId));
    QVERIFY(service.isConnected());

    measure(
        "round trip",
        [&service, &frame] {
            // Done before it returns while the socket is up: nothing to await.
            const QCoro::Task<> sent = service.sendMessage(frame);
        },
        // The server keeps every frame it received; only the figure matters here.
        [this] { m_session->endpoint.clearRecords(); });
    runTask(service.disconnect());
    m_session->endpoint.setEcho(false);
}

void BenchWebSocket::inbound()
{
    QFETCH(int, frameBytes);
    const QByteArray plaintext = QJsonDocument(frameOfSize(frameBytes)).toJson(QJsonDocument::Compact);
    const QString sealed =
        QString::fromUtf8(ServerCrypto::sealFrame(plaintext, m_session->keys, now().toMSecsSinceEpoch()));
    FakeWebSocketChannel *channel = nullptr;
    WebSocketService service(dependencies(*m_session, [&channel] {
        channel = new FakeWebSocketChannel();
        return WebSocketChannel::makeShared(channel, 50ms);
    }));
    QCoro::Task<> opening = service.connect(kBenchToken, kBenchUserId);
    QVERIFY(channel);
    channel->acceptHandshake();
    runTask(std::move(opening));
    QVERIFY(service.isConnected());

    const double perSecond = measure("inbound", [channel, &sealed] { channel->receive(sealed); });
    if (perSecond < kInboundAimFramesPerSecond)
        qInfo("bench_websocket: inbound, %s: below the aim of %.0f frames/s", QTest::currentDataTag(),
              kInboundAimFramesPerSecond);
    runTask(service.disconnect());
}

BREVANT_TEST_GUILESS_MAIN(BenchWebSocket)
#include "bench_websocket.moc"
