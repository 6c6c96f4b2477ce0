/*
 * Runs the whole connection chain, from a fake server session through the transport and the facade
 * up to the provider, and records which statuses the provider shows. Some tests go through the
 * server by dropping connections or by refusing or stalling handshakes; others push events
 * straight into the transport's streams or emit the facade's signal. Init builds a fresh chain for
 * each test and cleanup takes it down from the top. Results arrive through the event loop, so most
 * checks poll with QTRY macros, and fixed waits are kept for showing that nothing more arrives.
 */
#include "core/providers/websocket_provider.h"
#include "core/services/communication_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "core/utils/websocket/websocket_stream_controller.h"
#include "run_task.h"
#include "test_registry.h"
#include "websocket_session.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using Status = WebSocketProvider::WebSocketStatus;
using FacadeStatus = CommunicationService::Status;

namespace {
const QString kStatusUserId = u"u1001"_s;
const QString kStatusToken = u"tok-s3cret"_s;
} // namespace

// The facade over a real WebSocketService against the fake server, and the
// one status the provider makes of the facade and the transport.
class TestConnectionStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusNames_data();
    void statusNames();
    void followsTheFacadeAndTheTransportWithoutRepeats();
    void failedConnectShowsReconnectingUntilTheTransportGivesUp();
    void followsTheTransportAfterItWasDisposed();
    void facadeGoneWhileItWaits_data();
    void facadeGoneWhileItWaits();
    void sameTransportStatusTwiceNotifiesOnce();
    void facadeConnectingShowsUntilTheNextEvent();
    void errorsNotifyAndKeepTheStatus();
    void facadeKeepsOrDerivesTheUserName();
    void disposeEndsTransportFacadeAndNotifications();

private:
    QList<Status> seen() const { return m_seen; }

    // Declared from the bottom of the chain upwards, so default destruction also runs from the
    // provider down to the session.
    std::unique_ptr<WebSocketSession> m_session;
    std::unique_ptr<WebSocketService> m_webSocket;
    std::unique_ptr<CommunicationService> m_communication;
    std::unique_ptr<WebSocketProvider> m_provider;
    // Holds a status only when it differs from the one before, while m_notifications counts every
    // signal; an error therefore raises the count without adding a new status.
    QList<Status> m_seen;
    int m_notifications = 0;
};

void TestConnectionStatus::init()
{
    m_session = std::make_unique<WebSocketSession>();
    QVERIFY(m_session->start(kStatusToken, kStatusUserId));
    runTask(m_session->api.setToken(kStatusToken, kStatusUserId, m_session->device.getDeviceId()));

    // Delays are cut to milliseconds so that reconnects finish within a test. The ready timeout
    // stays far longer than the others, since it limits how long a stalled handshake is waited
    // for.
    WebSocketServiceTimings timings;
    timings.transport.readyTimeout = 1000ms;
    timings.transport.reconnectPause = 50ms;
    timings.transport.reconnectFirstDelay = 20ms;
    timings.transport.reconnectBaseDelay = 50ms;
    timings.queueDrainDelay = 20ms;
    timings.notifyDebounce = 10ms;
    m_webSocket = std::make_unique<WebSocketService>(WebSocketService::Dependencies{
        .api = m_session->api, .device = m_session->device, .encryption = m_session->encryption, .timings = timings});
    m_communication = std::make_unique<CommunicationService>(m_webSocket.get());
    // Signed in: the facade follows the transport from here on. No user name
    // yet, as after a sign-in whose profile has none.
    runTask(m_communication->initialize(kStatusToken, QString(), kStatusUserId, QString()));
    m_provider = std::make_unique<WebSocketProvider>(*m_communication, *m_webSocket);
    // Qt Test runs all test functions on one object, so the records of the previous test must be
    // emptied here.
    m_seen.clear();
    m_notifications = 0;
    connect(m_provider.get(), &WebSocketProvider::changed, this, [this] {
        ++m_notifications;
        if (m_seen.isEmpty() || m_seen.last() != m_provider->status()) m_seen.append(m_provider->status());
    });
}

void TestConnectionStatus::cleanup()
{
    // The provider goes first because it was built on references to the other two, and the facade
    // goes before the transport whose pointer it was given.
    m_provider.reset();
    m_communication.reset();
    // Null when init returned early because the session did not start.
    if (m_webSocket) {
        // Closing finishes through the event loop, so the service is kept until it reports neither
        // a connection nor an attempt at one.
        m_webSocket->dispose();
        QTRY_VERIFY(!m_webSocket->isConnected() && !m_webSocket->isConnecting());
    }
    m_webSocket.reset();
    m_session.reset();
}

void TestConnectionStatus::statusNames_data()
{
    QTest::addColumn<FacadeStatus>("facade");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("text");

    // The facade's statuses map one to one; reconnecting has no row here and is covered by the
    // tests that make the transport lose its connection.
    QTest::newRow("disconnected") << FacadeStatus::disconnected << Status::disconnected
                                  << u"WebSocketStatus.disconnected"_s;
    QTest::newRow("connecting") << FacadeStatus::connecting << Status::connecting << u"WebSocketStatus.connecting"_s;
    QTest::newRow("connected") << FacadeStatus::connected << Status::connected << u"WebSocketStatus.connected"_s;
}

void TestConnectionStatus::statusNames()
{
    QFETCH(FacadeStatus, facade);
    QFETCH(Status, status);
    QFETCH(QString, text);
    QCOMPARE(WebSocketProvider::fromCommunicationStatus(facade), status);
    QCOMPARE(WebSocketProvider::toString(status), text);
}

void TestConnectionStatus::followsTheFacadeAndTheTransportWithoutRepeats()
{
    QList<FacadeStatus> facade;
    // Records the facade's own signals next to m_seen, so the two sequences can be compared step
    // by step.
    connect(m_communication.get(), &CommunicationService::onStatusChanged, this,
            [&facade](FacadeStatus status) { facade.append(status); });
    int errors = 0;
    connect(m_webSocket->onConnectionError(), &WebSocketStreamController::eventAdded, this, [&errors] { ++errors; });

    // The connection's own steps report "not connected" before "connected".
    runTask(m_communication->connect(kStatusToken, kStatusUserId));
    QTRY_COMPARE(m_provider->status(), Status::connected);
    QCOMPARE(facade,
             (QList<FacadeStatus>{FacadeStatus::connecting, FacadeStatus::disconnected, FacadeStatus::connected}));
    QCOMPARE(m_seen, (QList<Status>{Status::connecting, Status::disconnected, Status::connected}));

    // The server goes away: the transport reports it, then comes back by itself.
    m_session->endpoint.dropConnections(false);
    // Three statuses from the connect plus reconnecting and connected make five. The size is
    // polled first because the status still reads connected until the drop is noticed.
    QTRY_COMPARE(m_seen.size(), 5);
    QTRY_COMPARE(m_provider->status(), Status::connected);
    // For the same drop the facade reports disconnected where the provider shows reconnecting, as
    // the facade has no such status of its own.
    QCOMPARE(facade.mid(3), (QList<FacadeStatus>{FacadeStatus::disconnected, FacadeStatus::connected}));

    runTask(m_communication->disconnect());
    QTRY_COMPARE(m_provider->status(), Status::disconnected);
    // Longer than the 20 ms first reconnect delay, so an unwanted reconnect after a deliberate
    // disconnect would have time to show up in m_seen.
    QTest::qWait(50);
    QCOMPARE(m_seen, (QList<Status>{Status::connecting, Status::disconnected, Status::connected, Status::reconnecting,
                                    Status::connected, Status::disconnected}));
    // One notification per change of status and one per connection error.
    QCOMPARE(m_notifications, m_seen.size() + errors);
    QVERIFY(!m_webSocket->isConnected());
    QVERIFY(m_communication->userId().isEmpty());
}

void TestConnectionStatus::failedConnectShowsReconnectingUntilTheTransportGivesUp()
{
    m_session->endpoint.refuseHandshakes(500, "Internal Server Error");
    runTask(m_communication->connect(kStatusToken, kStatusUserId));
    // The facade follows the transport down instead of staying "connecting".
    QTRY_COMPARE(m_communication->status(), FacadeStatus::disconnected);
    QTRY_COMPARE(m_provider->status(), Status::reconnecting);

    // The count alone could match while the sixth attempt is still under way, so the transport
    // must also have stopped reconnecting. The series of attempts gets 10 seconds instead of the
    // macro's default five.
    QTRY_VERIFY_WITH_TIMEOUT(m_session->endpoint.handshakes().size() == 6 && !m_webSocket->isReconnecting(), 10000);
    QTRY_COMPARE(m_provider->status(), Status::disconnected);
    QCOMPARE(m_seen.first(), Status::connecting);
    // m_seen skips only direct repeats, so a count of one means the status never left reconnecting
    // and came back between the attempts.
    QCOMPARE(m_seen.count(Status::reconnecting), 1);
    QCOMPARE(m_seen.last(), Status::disconnected);
    QCOMPARE(m_communication->status(), FacadeStatus::disconnected);
}

void TestConnectionStatus::followsTheTransportAfterItWasDisposed()
{
    runTask(m_communication->connect(kStatusToken, kStatusUserId));
    QTRY_COMPARE(m_provider->status(), Status::connected);
    // Something disposes the transport; a new sign-in connects it again with new streams.
    m_webSocket->dispose();
    // Waits until the server has no open connection left, so the connection made next is a new
    // one.
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 0);
    runTask(m_communication->connect(kStatusToken, kStatusUserId));
    QTRY_COMPARE(m_provider->status(), Status::connected);

    // Refusal is set before the drop; otherwise the transport could be connected again before
    // reconnecting is observed.
    m_session->endpoint.refuseHandshakes(500, "Internal Server Error");
    m_session->endpoint.dropConnections(false);
    QTRY_COMPARE(m_provider->status(), Status::reconnecting);
    QTRY_COMPARE(m_communication->status(), FacadeStatus::disconnected);
}

void TestConnectionStatus::facadeGoneWhileItWaits_data()
{
    QTest::addColumn<bool>("inConnect");
    QTest::newRow("connect") << true;
    QTest::newRow("disconnect") << false;
}

void TestConnectionStatus::facadeGoneWhileItWaits()
{
    QFETCH(bool, inConnect);
    // Only the disconnect row fills this. The task is kept so that it can be run to its end below.
    std::optional<QCoro::Task<>> holdingTheLock;
    if (inConnect) {
        m_session->endpoint.stallHandshakes(); // the wait ends with the ready timeout
    } else {
        runTask(m_communication->connect(kStatusToken, kStatusUserId));
        // A connect with other credentials holds the connection's lock through its pause, so the
        // transport's disconnect has to wait.
        holdingTheLock = m_webSocket->connect(u"tok-other"_s, u"u3003"_s);
    }
    // QCoro tasks start at once and run to their first suspension, so the call is already waiting
    // when the facade is destroyed below.
    QCoro::Task<> waiting =
        inConnect ? m_communication->connect(kStatusToken, kStatusUserId) : m_communication->disconnect();

    m_provider.reset();
    m_communication.reset();
    runTask(std::move(waiting)); // ends quietly, touching nothing of the facade
    // The other connect still works on m_webSocket, so it has to finish before cleanup destroys
    // the service.
    if (holdingTheLock) runTask(std::move(*holdingTheLock));
    QVERIFY(!m_webSocket->isConnected());
}

void TestConnectionStatus::sameTransportStatusTwiceNotifiesOnce()
{
    // Feeds the stream directly, without a server connection. The first event moves the status
    // from disconnected to connected; the second finds it there already and must stay silent.
    m_webSocket->onConnectionStatus()->add(true);
    m_webSocket->onConnectionStatus()->add(true);
    QTRY_COMPARE(m_provider->status(), Status::connected);
    // Gives the second event time to arrive; the count could read one simply because it was
    // checked too early.
    QTest::qWait(20);
    QCOMPARE(m_notifications, 1);
}

void TestConnectionStatus::facadeConnectingShowsUntilTheNextEvent()
{
    m_webSocket->onConnectionStatus()->add(true);
    QTRY_COMPARE(m_provider->status(), Status::connected);
    // Emitted from outside, so the transport takes no part. The signal is delivered directly,
    // which is why the next check can compare at once instead of polling.
    emit m_communication->onStatusChanged(FacadeStatus::connecting);
    QCOMPARE(m_provider->status(), Status::connecting);
    // Repeats the transport's last value, yet it must take effect: what counts is whether it
    // differs from the status now shown, which is connecting.
    m_webSocket->onConnectionStatus()->add(true);
    QTRY_COMPARE(m_provider->status(), Status::connected);
    QCOMPARE(m_seen, (QList<Status>{Status::connected, Status::connecting, Status::connected}));
}

void TestConnectionStatus::errorsNotifyAndKeepTheStatus()
{
    m_webSocket->onConnectionError()->add(u"Connection timeout"_s);
    // The status was disconnected before the error and stays so, which means this notification is
    // owed to the error alone.
    QTRY_COMPARE(m_notifications, 1);
    QCOMPARE(m_provider->status(), Status::disconnected);
}

void TestConnectionStatus::facadeKeepsOrDerivesTheUserName()
{
    runTask(m_communication->connect(kStatusToken, kStatusUserId));
    // Neither init nor this connect gave a name, so the user id u1001 stands in for it.
    QCOMPARE(m_communication->userName(), kStatusUserId);
    runTask(m_communication->connect(kStatusToken, kStatusUserId, u"李雷"_s));
    QCOMPARE(m_communication->userName(), u"李雷"_s);
    // A connect without a name keeps the one given earlier and does not fall back to the id.
    runTask(m_communication->connect(kStatusToken, kStatusUserId));
    QCOMPARE(m_communication->userName(), u"李雷"_s);

    runTask(m_communication->disconnect());
    // Disconnecting clears the name as well, so it does not carry over to the next user.
    QVERIFY(m_communication->userName().isEmpty());
    QCOMPARE(m_communication->status(), FacadeStatus::disconnected);
}

void TestConnectionStatus::disposeEndsTransportFacadeAndNotifications()
{
    runTask(m_communication->connect(kStatusToken, kStatusUserId));
    QTRY_COMPARE(m_provider->status(), Status::connected);
    const int before = m_notifications;
    QList<FacadeStatus> facade;
    // Connected only after the connection is up, so the list would hold nothing but signals caused
    // by the dispose.
    connect(m_communication.get(), &CommunicationService::onStatusChanged, this,
            [&facade](FacadeStatus status) { facade.append(status); });

    m_provider->dispose();
    QVERIFY(m_webSocket->onConnectionStatus()->isClosed());
    // Compared without polling: the facade reads disconnected as soon as dispose returns, while
    // the socket itself may take longer to close.
    QCOMPARE(m_communication->status(), FacadeStatus::disconnected);
    QTRY_VERIFY(!m_webSocket->isConnected());
    QTest::qWait(50);
    QCOMPARE(m_notifications, before);
    // The facade changed its status without a signal, so listeners hear nothing of the shutdown
    // and have to read status() themselves.
    QVERIFY(facade.isEmpty());
}

BREVANT_TEST_GUILESS_MAIN(TestConnectionStatus)
#include "tst_connection_status.moc"
