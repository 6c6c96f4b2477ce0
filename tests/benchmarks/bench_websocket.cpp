#include "core/api/api_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/json_text.h"
#include "core/utils/websocket/websocket_channel.h"
#include "core/utils/websocket/websocket_connection.h"
#include "failing_storage_service.h"
#include "fake_brevant_server.h"
#include "fake_websocket_callbacks.h"
#include "fake_websocket_endpoint.h"
#include "memory_secure_store.h"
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

namespace {
const QString kUserId = u"u1001"_s;
const QString kToken = u"tok-bench"_s;
// Frames in flight per round: enough to keep the socket busy, few enough to
// stay far from any socket buffer limit.
constexpr int kFramesPerRound = 100;

// A chat frame whose JSON text is `bytes` long.
QString frameOfSize(int bytes)
{
    QJsonObject data{{u"tempMessageId"_s, u"tmp-1"_s}, {u"conversationId"_s, u"sc_u1_u2"_s}, {u"content"_s, QString()}};
    QJsonObject frame{{u"type"_s, u"newMessage"_s}, {u"data"_s, data}};
    const int overhead = int(QJsonDocument(frame).toJson(QJsonDocument::Compact).size());
    data[u"content"_s] = QString(bytes - overhead, u'x');
    frame[u"data"_s] = data;
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}
} // namespace

// Frame throughput of the transport over loopback: each frame is sealed,
// written to the socket, echoed by the fake server (which opens and seals it
// again), received and opened. Every round sends kFramesPerRound frames and
// waits for all their echoes. The figure to read is the frames-per-second line.
// Run: bench_websocket [-iterations N]; CTest runs each case briefly.
class BenchWebSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTrip_data();
    void roundTrip();

private:
    std::unique_ptr<WebSocketSession> m_session;
    std::unique_ptr<WebSocketConnection> m_connection;
    FakeWebSocketCallbacks m_callbacks;
    int m_opened = 0;
    QEventLoop *m_roundDone = nullptr;
};

void BenchWebSocket::initTestCase()
{
    m_session = std::make_unique<WebSocketSession>();
    QVERIFY(m_session->start(kToken, kUserId));
    m_session->endpoint.setEcho(true);

    m_connection = std::make_unique<WebSocketConnection>(m_session->api, m_session->device);
    runTask(m_connection->connect(m_callbacks.config(kUserId, kToken)));
    QVERIFY(m_connection->isConnected());
    connect(m_connection->channel().get(), &WebSocketChannel::textMessageReceived, this, [this](const QString &text) {
        const auto envelope = JsonText::parse(text.toUtf8());
        if (envelope && m_session->encryption.decryptResponse(envelope->toObject())) ++m_opened;
        if (m_opened == kFramesPerRound && m_roundDone) m_roundDone->quit();
    });
}

void BenchWebSocket::cleanupTestCase()
{
    runTask(m_connection->disconnect());
    m_connection.reset();
    m_session.reset();
}

void BenchWebSocket::roundTrip_data()
{
    QTest::addColumn<int>("frameBytes");
    QTest::newRow("chat frame, 256 B") << 256;
    QTest::newRow("long message, 4 KiB") << 4096;
}

void BenchWebSocket::roundTrip()
{
    QFETCH(int, frameBytes);
    const QString frame = frameOfSize(frameBytes);
    WebSocketChannel &channel = *m_connection->channel();
    qint64 frames = 0;
    QElapsedTimer elapsed;
    elapsed.start();

    QBENCHMARK
    {
        m_opened = 0;
        for (int i = 0; i < kFramesPerRound; ++i)
            channel.sendText(*m_session->encryption.encryptWebSocketMessage(frame));
        // Not QTest::qWaitFor: it sleeps 10 ms between event passes, which would be measured too.
        if (m_opened < kFramesPerRound) {
            QEventLoop loop;
            m_roundDone = &loop;
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
            m_roundDone = nullptr;
        }
        QCOMPARE(m_opened, kFramesPerRound);
        frames += kFramesPerRound;
    }

    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    qInfo("bench_websocket: %s: %.0f frames/s (%lld frames in %.3f s)", QTest::currentDataTag(),
          double(frames) / seconds, frames, seconds);
}

BREVANT_TEST_GUILESS_MAIN(BenchWebSocket)
#include "bench_websocket.moc"
