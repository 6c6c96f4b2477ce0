/*
 * Runs MessageApi against a WebSocketService connected to a fake server endpoint and reads back
 * the frames that arrived there. Qt Test calls init() and cleanup() around each data row, so each
 * row gets its own session, service and api. The api starts with no service attached; a test
 * attaches one with setWebSocketService() and, where a frame is expected, opens the socket first
 * through connectService(). Sent messages are then observed from two sides: newMessageFrames() for
 * what reached the server, and the log for what was dropped.
 */
#include "core/api/message_api.h"
#include "core/utils/websocket/websocket_message_queue.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_connectivity.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"
#include "websocket_session.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kFrameUserId = u"u-lilei"_s;
const QString kFrameToken = u"frame-token"_s;

// A plain text message in a two-person chat with no quote. The rows and tests vary only the id, or
// overwrite single fields on the returned copy, so a change here also changes the expected JSON of
// the first row in frameFields_data().
OutgoingMessage outgoing(const QString &tempMessageId)
{
    return {.tempMessageId = tempMessageId,
            .conversationId = u"sc_u-hanmei_u-lilei"_s,
            .toUserId = u"u-hanmei"_s,
            .content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}},
            .userId = kFrameUserId,
            .replyToMessageId = std::nullopt};
}
} // namespace

// QTest::addColumn and QFETCH need the type registered as a metatype. The macro has to stand at
// global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(OutgoingMessage)

// MessageApi's "newMessage" frame on a real socket to the fake server: what it
// carries, and that nothing goes out before a WebSocket service is attached
// or after the attached one is gone.
class TestNewMessageFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frameFields_data();
    void frameFields();
    void droppedUntilAServiceIsAttached();
    void droppedOnceTheServiceIsGone();

private:
    void connectService();
    QList<QJsonObject> newMessageFrames() const;

    // The declaration order matters: members are destroyed in reverse, so the api goes before the
    // service and the service before the session whose parts they were built from.
    std::unique_ptr<WebSocketSession> m_session;
    std::unique_ptr<WebSocketService> m_service;
    std::unique_ptr<MessageApi> m_api;
};

void TestNewMessageFrame::init()
{
    m_session = std::make_unique<WebSocketSession>();
    // The session must be started before the service and the api are built below, since both are
    // made from its members. A failure here makes Qt Test skip the test body and go on to
    // cleanup().
    QVERIFY(m_session->start(kFrameToken, kFrameUserId));
    WebSocketServiceTimings timings;
    // Both delays are cut to 10 ms so that the tests don't spend their time waiting on them.
    timings.queueDrainDelay = 10ms;
    timings.notifyDebounce = 10ms;
    m_service = std::make_unique<WebSocketService>(
        WebSocketService::Dependencies{.api = m_session->api,
                                       .device = m_session->device,
                                       .encryption = m_session->encryption,
                                       .timings = timings,
                                       .channelFactory = {},
                                       .connectivity = std::make_shared<FakeConnectivity>()});
    // The service is deliberately not attached here: droppedUntilAServiceIsAttached() depends on
    // an api that has never been given one.
    m_api = std::make_unique<MessageApi>(m_session->api);
}

void TestNewMessageFrame::cleanup()
{
    // Torn down in the reverse of the order in init(), users before what they use. In
    // droppedOnceTheServiceIsGone() the service is already null by now, and resetting an empty
    // unique_ptr does nothing.
    m_api.reset();
    m_service.reset();
    m_session.reset();
}

void TestNewMessageFrame::connectService()
{
    // runTask() drives the coroutine to its end, so the connection state can be checked directly
    // on the next line without polling.
    runTask(m_service->connect(kFrameToken, kFrameUserId));
    QVERIFY(m_service->isConnected());
}

QList<QJsonObject> TestNewMessageFrame::newMessageFrames() const
{
    // Rebuilt from the endpoint on each call, so a QTRY_ macro that evaluates it again sees frames
    // that came in meanwhile. They keep the order in which the endpoint lists them.
    QList<QJsonObject> frames;
    for (const FakeWebSocketFrame &frame : m_session->endpoint.framesOfType(u"newMessage"_s))
        frames.append(frame.json());
    return frames;
}

void TestNewMessageFrame::frameFields_data()
{
    QTest::addColumn<OutgoingMessage>("message");
    QTest::addColumn<QJsonObject>("data");

    const QJsonObject content{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}};
    QTest::newRow("no quote: replyToMessageId null; atUserIds null, isRevoke false")
        << outgoing(u"temp_1_1"_s)
        << QJsonObject{{u"tempMessageId"_s, u"temp_1_1"_s},
                       {u"conversationId"_s, u"sc_u-hanmei_u-lilei"_s},
                       {u"toUserId"_s, u"u-hanmei"_s},
                       {u"content"_s, content},
                       {u"replyToMessageId"_s, QJsonValue::Null},
                       {u"atUserIds"_s, QJsonValue::Null},
                       {u"isRevoke"_s, false}};

    OutgoingMessage quoting = outgoing(u"temp_2_9"_s);
    quoting.conversationId = u"g_team"_s;
    // A group message has no single receiver. The expected frame carries the empty string for
    // toUserId, whereas a missing quote is carried as null.
    quoting.toUserId = QString();
    quoting.replyToMessageId = u"m_7"_s;
    // Mentions travel inside the content, never as atUserIds.
    quoting.content = QJsonObject{
        {u"type"_s, u"text"_s}, {u"text"_s, u"@韩梅梅 看下"_s}, {u"atUserIds"_s, QJsonArray{u"u-hanmei"_s}}};
    QTest::newRow("a group message quoting another: no receiver, the quoted id")
        << quoting
        << QJsonObject{{u"tempMessageId"_s, u"temp_2_9"_s},
                       {u"conversationId"_s, u"g_team"_s},
                       {u"toUserId"_s, u""_s},
                       {u"content"_s, quoting.content},
                       {u"replyToMessageId"_s, u"m_7"_s},
                       {u"atUserIds"_s, QJsonValue::Null},
                       {u"isRevoke"_s, false}};
}

void TestNewMessageFrame::frameFields()
{
    QFETCH(OutgoingMessage, message);
    QFETCH(QJsonObject, data);
    connectService();
    // Connecting alone does not route messages: the api sends only through the service handed to
    // it here.
    m_api->setWebSocketService(m_service.get());

    m_api->sendMessage(message);

    // The frame crosses a real socket and needs the event loop, so the count is polled until it
    // becomes 1 or the macro times out.
    QTRY_COMPARE(newMessageFrames().size(), 1);
    // The whole envelope is compared, not single keys, so an additional, missing or renamed member
    // fails the row, and so does null in place of an empty string.
    QCOMPARE(newMessageFrames().constFirst(),
             (QJsonObject{{u"type"_s, u"newMessage"_s}, {u"userId"_s, kFrameUserId}, {u"data"_s, data}}));
    // The JSON comparison reads the frame's content and would pass for a plain frame too, so
    // encryption on the wire is checked separately.
    QVERIFY(m_session->endpoint.framesOfType(u"newMessage"_s).constFirst().encrypted);
}

void TestNewMessageFrame::droppedUntilAServiceIsAttached()
{
    connectService();
    LogCapture log;

    // The socket is already connected here, so the missing attachment is the only reason for the
    // drop. The log must name the temporary id, which is how a dropped message can be traced.
    m_api->sendMessage(outgoing(u"temp_early"_s));
    QVERIFY(log.contains(u"temp_early"_s));
    m_api->setWebSocketService(m_service.get());
    m_api->sendMessage(outgoing(u"temp_late"_s));

    // Frames of one socket arrive in order: had the first gone out, it would be here first.
    QTRY_COMPARE(newMessageFrames().size(), 1);
    QCOMPARE(newMessageFrames().constFirst().value("data"_L1).toObject().value("tempMessageId"_L1),
             QJsonValue(u"temp_late"_s));
    // Not kept for later either: the transport's own queue never saw it.
    QVERIFY(!m_service->messageQueue().isAwaitingAcknowledgement(u"temp_early"_s));
}

void TestNewMessageFrame::droppedOnceTheServiceIsGone()
{
    // Attached and then destroyed without being detached: the api has to notice by itself that the
    // service is gone. The service was never connected, so there is no endpoint frame to look for
    // and the log is the evidence.
    m_api->setWebSocketService(m_service.get());
    m_service.reset();
    LogCapture log;

    m_api->sendMessage(outgoing(u"temp_orphan"_s));

    QVERIFY(log.contains(u"temp_orphan"_s));
}

BREVANT_TEST_GUILESS_MAIN(TestNewMessageFrame)
#include "tst_new_message_frame.moc"
