/*
 * Drives a WebSocketConnection over fake channels, so each test decides when a handshake is
 * accepted, refused or left hanging and whether a close ever finishes. A test starts connect() as
 * a task, acts on the matching entry of m_channels and then lets runTask() bring the task to its
 * end. The outcome is read from the recorded events and errors, from the text flags() gives, and
 * from the close calls and times the channels noted. Every test starts with new services from
 * init() and an empty channel list.
 */
#include "coarse_timer.h"
#include "core/api/api_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/websocket/lock_error.h"
#include "core/utils/websocket/websocket_connection.h"
#include "failing_storage_service.h"
#include "fake_websocket_callbacks.h"
#include "fake_websocket_channel.h"
#include "log_capture.h"
#include "memory_secure_store.h"
#include "run_task.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kConnectionUserId = u"u1001"_s;
const QString kConnectionToken = u"tok-1"_s;

// Tests call this again to compute their expected bounds, so a changed value here moves both the
// behaviour and the check. Fields not set keep the defaults of WebSocketTimings.
WebSocketTimings connectionTimings()
{
    WebSocketTimings timings;
    timings.lockTimeout = 100ms;
    timings.readyTimeout = 200ms;
    timings.closeTimeout = 150ms;
    timings.reconnectPause = 100ms;
    return timings;
}

// What one successful connect records: the first two entries come while it is still connecting,
// the last three after the handshake. Tests compare the whole list, so a missing, extra or swapped
// event fails them.
const QStringList kConnectedSequence{u"notify"_s, u"status:false"_s, u"connected"_s, u"notify"_s, u"status:true"_s};
} // namespace

// The connection's steps against channels the test drives by hand: the order
// of the connected steps, the pauses and limits, refusals, and what a cleanup
// does to a connect still waiting for its handshake.
class TestWebSocketConnection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these two by name and runs them around each test function, once for every data
    // row.
    void init();
    void cleanup();

    void connectedStepsRunInOrder();
    void emptyServerAddressEndsQuietly();
    void failureWhileOpeningIsReported();
    void stalledHandshakeTimesOut();
    void handshakeRefusal_data();
    void handshakeRefusal();

    void connectWhileConnectedClosesFirstThenPauses();
    void gracefulCloseGivesUpAfterItsLimit();
    void connectDuringAnotherSetUpDoesNothing();
    void cleanupDuringTheReadyWait_data();
    void cleanupDuringTheReadyWait();
    void cleanupAndDisconnectGiveUpOnABusyLock();

private:
    std::unique_ptr<WebSocketConnection> makeConnection(WebSocketTimings timings = connectionTimings(),
                                                        ApiService *api = nullptr);
    QString flags(const WebSocketConnection &connection) const;

    std::unique_ptr<FailingStorageService> m_storage;
    std::shared_ptr<MemorySecureStore> m_secure;
    std::unique_ptr<EncryptionManager> m_encryption;
    std::unique_ptr<ApiService> m_api;
    std::unique_ptr<DeviceService> m_device;
    // Shared with the connection, so a test can still inspect a channel after the connection has
    // let go of it.
    QList<std::shared_ptr<FakeWebSocketChannel>> m_channels;
};

// A failed QVERIFY here makes Qt Test skip the test function. The host set here is the one
// connectedStepsRunInOrder() expects back in the channel's URL.
void TestWebSocketConnection::init()
{
    m_storage = std::make_unique<FailingStorageService>();
    m_secure = std::make_shared<MemorySecureStore>();
    m_encryption = std::make_unique<EncryptionManager>(m_secure);
    m_api = std::make_unique<ApiService>(*m_storage, m_secure, *m_encryption);
    QVERIFY(m_api->updateHost(u"127.0.0.1:9"_s, false));
    m_device = std::make_unique<DeviceService>(*m_storage, [] { return u"Debian GNU/Linux 12"_s; });
    m_channels.clear();
}

// Objects go before the ones they were built from: the device and API services first, storage
// last. m_secure stays until init() replaces it.
void TestWebSocketConnection::cleanup()
{
    m_channels.clear();
    m_device.reset();
    m_api.reset();
    m_encryption.reset();
    m_storage.reset();
}

// A null api means m_api. The factory appends each new channel to m_channels and gives the
// connection the same object, so m_channels[n] is the socket opened by the connection's n-th
// set-up, counted from 0, and the size shows how many were opened.
std::unique_ptr<WebSocketConnection> TestWebSocketConnection::makeConnection(WebSocketTimings timings, ApiService *api)
{
    return std::make_unique<WebSocketConnection>(api ? *api : *m_api, *m_device, timings, [this] {
        auto channel = std::make_shared<FakeWebSocketChannel>();
        m_channels.append(channel);
        return std::static_pointer_cast<WebSocketChannel>(channel);
    });
}

// Names every state that is set, joined with '+', or "idle" for none. Comparing with plain
// "connecting" therefore also proves that the connection is neither connected nor closing.
QString TestWebSocketConnection::flags(const WebSocketConnection &connection) const
{
    QStringList set;
    if (connection.isConnected()) set.append(u"connected"_s);
    if (connection.isConnecting()) set.append(u"connecting"_s);
    if (connection.isClosing()) set.append(u"closing"_s);
    return set.isEmpty() ? u"idle"_s : set.join(u'+');
}

void TestWebSocketConnection::connectedStepsRunInOrder()
{
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;
    // Reads the live connection whenever it is called, so flagsAtEvent can pair each event with
    // the state at that moment.
    callbacks.flags = [&] { return flags(*connection); };

    auto connecting = connection->connect(callbacks.config(kConnectionUserId, kConnectionToken));
    // connect() gets as far as opening its channel before it returns the task, so these checks
    // need no turn of the event loop.
    QCOMPARE(flags(*connection), u"connecting"_s);
    QCOMPARE(m_channels.size(), 1);
    const QUrlQuery query(m_channels[0]->url());
    // The query is cut off here and its items are checked one by one, so their order in the URL
    // does not matter.
    QCOMPARE(m_channels[0]->url().adjusted(QUrl::RemoveQuery).toString(), u"ws://127.0.0.1:9/im/v1/ws"_s);
    QCOMPARE(query.queryItemValue(u"userId"_s), kConnectionUserId);
    QCOMPARE(query.queryItemValue(u"token"_s), kConnectionToken);
    // Expected even though init() gives the device service a Debian system name: the value does
    // not follow that name.
    QCOMPARE(query.queryItemValue(u"platform"_s), u"windows"_s);
    // Also shows that the device id is stable: asking again after the URL was built must give the
    // same one.
    QCOMPARE(query.queryItemValue(u"key"_s), m_device->getDeviceId());

    m_channels[0]->acceptHandshake();
    runTask(std::move(connecting));

    // onConnected sees the connection already up; the status true comes last.
    QCOMPARE(callbacks.events, kConnectedSequence);
    QCOMPARE(callbacks.flagsAtEvent,
             (QStringList{u"connecting"_s, u"connecting"_s, u"connected"_s, u"connected"_s, u"connected"_s}));
    QCOMPARE(connection->channel(), m_channels[0]);
    QVERIFY(callbacks.errors.isEmpty());
}

// noServer never gets an updateHost() call, so it has no address to connect to. It is declared
// before the connection and so outlives it.
void TestWebSocketConnection::emptyServerAddressEndsQuietly()
{
    ApiService noServer(*m_storage, m_secure, *m_encryption);
    const auto connection = makeConnection(connectionTimings(), &noServer);
    FakeWebSocketCallbacks callbacks;

    runTask(connection->connect(callbacks.config(kConnectionUserId, kConnectionToken)));

    // Nothing to report and nothing to retry until a server is set.
    QCOMPARE(callbacks.events, (QStringList{u"notify"_s, u"status:false"_s}));
    QVERIFY(m_channels.isEmpty());
    QCOMPARE(flags(*connection), u"idle"_s);
}

// The write failure is armed after init(), so anything updateHost() wrote is already past and the
// single failure hits the device id.
void TestWebSocketConnection::failureWhileOpeningIsReported()
{
    // The device id cannot be stored, so the address cannot be built.
    m_storage->failNextWrites(1);
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;

    runTask(connection->connect(callbacks.config(kConnectionUserId, kConnectionToken)));

    // The second status:false and the error come from the failure; emptyServerAddressEndsQuietly()
    // stops after the first two events. The storage's error text arrives unchanged.
    QCOMPARE(callbacks.events, (QStringList{u"notify"_s, u"status:false"_s, u"status:false"_s, u"error"_s}));
    QCOMPARE(callbacks.errors, QVariantList{QString::fromLatin1(FailingStorageService::kErrorText)});
    QCOMPARE(flags(*connection), u"idle"_s);
}

void TestWebSocketConnection::stalledHandshakeTimesOut()
{
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;
    QElapsedTimer elapsed;
    elapsed.start();

    // Nobody answers this handshake, so only the 200 ms readyTimeout can end the task. A Qt coarse
    // timer may fire 5 % early, which here means after about 190 ms.
    runTask(connection->connect(callbacks.config(kConnectionUserId, kConnectionToken)));

    // The limit runs on a coarse timer, which may fire a little early.
    QVERIFY(elapsed.elapsed() >= earliestCoarseFiring(connectionTimings().readyTimeout));
    QCOMPARE(callbacks.errors, QVariantList{u"Connection timeout"_s});
    QCOMPARE(callbacks.events, (QStringList{u"notify"_s, u"status:false"_s, u"status:false"_s, u"error"_s}));
    // A fast cleanup closed the socket that never opened.
    QCOMPARE(m_channels[0]->closeCalls(), (QList<std::pair<int, QString>>{{1000, u"Normal closure"_s}}));
    QCOMPARE(connection->channel(), nullptr);
    QCOMPARE(flags(*connection), u"idle"_s);
}

// The phrase in the brackets decides, not the status code: "401 (authentication failed)" counts as
// an authentication failure, "401 (Authentication Failed)" does not, and 403 appears among the
// failures too. The match is case-sensitive.
void TestWebSocketConnection::handshakeRefusal_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("authFailed");

    // The form in which Qt's QWebSocket words a refused handshake. The phrase to recognise
    // therefore sits in the middle of a longer text, followed by a bracket and a full stop.
    const QString prefix = u"QWebSocketPrivate::processHandshake: Unhandled http status code: "_s;
    QTest::newRow("认证失败") << prefix + u"401 (认证失败)."_s << true;
    QTest::newRow("authentication failed") << prefix + u"401 (authentication failed)."_s << true;
    QTest::newRow("Invalid device") << prefix + u"403 (Invalid device)."_s << true;
    QTest::newRow("User not found") << prefix + u"401 (User not found)."_s << true;
    QTest::newRow("Device disabled") << prefix + u"403 (Device disabled)."_s << true;
    QTest::newRow("server error") << prefix + u"500 (Internal Server Error)."_s << false;
    QTest::newRow("other capitalisation") << prefix + u"401 (Authentication Failed)."_s << false;
    QTest::newRow("refused connection") << u"Connection refused"_s << false;
}

void TestWebSocketConnection::handshakeRefusal()
{
    QFETCH(QString, error);
    QFETCH(bool, authFailed);
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;

    auto connecting = connection->connect(callbacks.config(kConnectionUserId, kConnectionToken));
    // connect() is already waiting on this channel, so the refusal reaches it once runTask() lets
    // the task go on.
    m_channels[0]->refuseHandshake(error);
    runTask(std::move(connecting));

    QCOMPARE(callbacks.errors.size(), 1);
    if (authFailed) {
        const QVariantMap expected{{u"type"_s, u"auth_failed"_s},
                                   {u"message"_s, u"Authentication failed, please login again"_s}};
        // An authentication failure is reported as a map with a type, not as the raw text. A plain
        // string would convert to an empty map here and fail the comparison.
        QCOMPARE(callbacks.errors[0].toMap(), expected);
    } else {
        QCOMPARE(callbacks.errors[0], QVariant(error));
    }
    QCOMPARE(flags(*connection), u"idle"_s);
}

void TestWebSocketConnection::connectWhileConnectedClosesFirstThenPauses()
{
    const auto connection = makeConnection();
    FakeWebSocketCallbacks first;
    auto connecting = connection->connect(first.config(kConnectionUserId, kConnectionToken));
    m_channels[0]->acceptHandshake();
    runTask(std::move(connecting));

    FakeWebSocketCallbacks second;
    connecting = connection->connect(second.config(kConnectionUserId, u"tok-2"_s));
    // The close and the pause need the event loop, which this macro keeps turning until the second
    // channel exists.
    QTRY_COMPARE(m_channels.size(), 2);
    QCOMPARE(m_channels[0]->closeCalls(), (QList<std::pair<int, QString>>{{1000, u"Normal closure"_s}}));
    // The fake ends as soon as it is asked to close, so the 100 ms reconnectPause alone must
    // account for the gap.
    QVERIFY(m_channels[1]->openedAtMs() - m_channels[0]->closeRequestedAtMs() >=
            connectionTimings().reconnectPause.count());
    QCOMPARE(QUrlQuery(m_channels[1]->url()).queryItemValue(u"token"_s), u"tok-2"_s);

    m_channels[1]->acceptHandshake();
    runTask(std::move(connecting));
    // The new callbacks get the full sequence from its start, as on a first connect.
    QCOMPARE(second.events, kConnectedSequence);
    QCOMPARE(connection->channel(), m_channels[1]);
}

void TestWebSocketConnection::gracefulCloseGivesUpAfterItsLimit()
{
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;
    auto connecting = connection->connect(callbacks.config(kConnectionUserId, kConnectionToken));
    m_channels[0]->acceptHandshake();
    runTask(std::move(connecting));
    m_channels[0]->endsOnClose = false; // the server never finishes the close handshake

    // Has to exist before the reconnect starts, or the timeout line could be missed.
    LogCapture log;
    connecting = connection->connect(callbacks.config(kConnectionUserId, kConnectionToken));
    QTRY_COMPARE(m_channels.size(), 2);
    QVERIFY(log.contains(u"[WebSocket] channel close timeout, forcing cleanup"_s));
    // The two waits follow each other: 150 ms for the close, perhaps 5 % early, plus the full 100
    // ms pause give at least about 242 ms. A pause that ran alongside the close limit would fail
    // this.
    const auto timings = connectionTimings();
    QVERIFY(m_channels[1]->openedAtMs() - m_channels[0]->closeRequestedAtMs() >=
            earliestCoarseFiring(timings.closeTimeout) + timings.reconnectPause.count());
    m_channels[1]->acceptHandshake();
    runTask(std::move(connecting));
    QVERIFY(connection->isConnected());
}

void TestWebSocketConnection::connectDuringAnotherSetUpDoesNothing()
{
    const auto connection = makeConnection();
    FakeWebSocketCallbacks first;
    auto connecting = connection->connect(first.config(kConnectionUserId, kConnectionToken));
    m_channels[0]->acceptHandshake();
    runTask(std::move(connecting));

    // The second connect tears the first socket down and pauses inside its
    // set-up; the third waits for the lock and then finds a connect under way.
    FakeWebSocketCallbacks second;
    FakeWebSocketCallbacks third;
    auto secondTask = connection->connect(second.config(kConnectionUserId, kConnectionToken));
    auto thirdTask = connection->connect(third.config(kConnectionUserId, kConnectionToken));
    // The second connect took the lock as soon as it was called, so the third is the one waiting.
    // Swapping the two calls would swap their roles.
    QCOMPARE(connection->lock().waitingCount(), 1);
    runTask(std::move(thirdTask));

    // Two channels, not three: the third connect opened nothing. The second is still connecting
    // because its channel was left unanswered, and it must be accepted below before its 200 ms
    // readyTimeout runs out.
    QCOMPARE(m_channels.size(), 2);
    QVERIFY(third.events.isEmpty());
    QCOMPARE(flags(*connection), u"connecting"_s);
    m_channels[1]->acceptHandshake();
    runTask(std::move(secondTask));
    QCOMPARE(second.events, kConnectedSequence);
}

void TestWebSocketConnection::cleanupDuringTheReadyWait_data()
{
    QTest::addColumn<bool>("handshakeSucceedsLater");
    QTest::newRow("handshake completes after the cleanup") << true;
    QTest::newRow("closing fails the handshake") << false;
}

void TestWebSocketConnection::cleanupDuringTheReadyWait()
{
    QFETCH(bool, handshakeSucceedsLater);
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;
    auto connecting = connection->connect(callbacks.config(kConnectionUserId, kConnectionToken));
    // With true, the close does not end the socket and the handshake can still succeed afterwards;
    // with false, the close itself ends the socket and so fails the handshake.
    m_channels[0]->endsOnClose = !handshakeSucceedsLater;

    // Goes through while the connect is still pending, so the wait for the handshake does not hold
    // the lock; on a held lock cleanup() would throw a LockError.
    runTask(connection->cleanup(true));
    QCOMPARE(flags(*connection), u"idle"_s);
    // Must come after the cleanup, so that the waiting connect wakes to a success on a channel the
    // connection has already dropped.
    if (handshakeSucceedsLater) m_channels[0]->acceptHandshake();
    runTask(std::move(connecting));

    // The attempt's channel is gone: neither a connection nor an error to report.
    QCOMPARE(callbacks.events, (QStringList{u"notify"_s, u"status:false"_s}));
    QCOMPARE(flags(*connection), u"idle"_s);
    QCOMPARE(connection->channel(), nullptr);
}

void TestWebSocketConnection::cleanupAndDisconnectGiveUpOnABusyLock()
{
    WebSocketTimings timings = connectionTimings();
    timings.closeTimeout = 2s; // long enough to hold the lock through both waits below
    const auto connection = makeConnection(timings);
    FakeWebSocketCallbacks callbacks;
    auto connecting = connection->connect(callbacks.config(kConnectionUserId, kConnectionToken));
    m_channels[0]->acceptHandshake();
    runTask(std::move(connecting));

    // A reconnect holds the lock while the old socket takes its time to close.
    m_channels[0]->endsOnClose = false;
    auto reconnecting = connection->connect(callbacks.config(kConnectionUserId, kConnectionToken));
    QVERIFY(connection->lock().isLocked());

    // Each round waits out the 100 ms lockTimeout, about 200 ms together, well inside the 2 s for
    // which the reconnect can hold the lock.
    for (const bool graceful : {false, true}) {
        QElapsedTimer elapsed;
        elapsed.start();
        try {
            runTask(graceful ? connection->disconnect() : connection->cleanup(true));
            // Reached only when no exception was thrown, which would mean the call got the lock.
            QFAIL("the lock was granted");
        } catch (const LockError &error) {
            QCOMPARE(error.message(), u"Lock acquisition timeout"_s);
            QCOMPARE(error.limit(), timings.lockTimeout);
        }
        // No allowance for an early timer here, unlike the ready and close limits: the lock wait
        // must last its full 100 ms.
        QVERIFY(elapsed.elapsed() >= timings.lockTimeout.count());
    }

    // Finishes the old socket's close by hand, so the reconnect moves on to its pause and second
    // channel without using up the 2 s. This also shows that the two abandoned waits left the lock
    // usable.
    m_channels[0]->end();
    QTRY_COMPARE(m_channels.size(), 2);
    m_channels[1]->acceptHandshake();
    runTask(std::move(reconnecting));
    QVERIFY(connection->isConnected());
}

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
BREVANT_TEST_GUILESS_MAIN(TestWebSocketConnection)
#include "tst_websocket_connection.moc"
