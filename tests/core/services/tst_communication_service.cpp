#include "core/models/message_model.h"
#include "core/services/communication_service.h"
#include "core/services/jpush_service.h"
#include "core/services/unified_message_router.h"
#include "core/utils/websocket/websocket_service.h"
#include "core/utils/websocket/websocket_stream_controller.h"
#include "fake_connectivity.h"
#include "fake_server_frames.h"
#include "features/webrtc/signaling_service.h"
#include "features/webrtc/webrtc_service.h"
#include "run_task.h"
#include "test_registry.h"
#include "websocket_session.h"

#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

using Status = CommunicationService::Status;

namespace {
// The identity the fake session is started with; connecting as this user with this token is what
// the tests below rely on.
const QString kFacadeUserId = u"u1001"_s;
const QString kFacadeToken = u"tok-facade"_s;

} // namespace

// In a named namespace: the test class, outside any anonymous namespace, holds these.
namespace CommunicationServiceTest {
// The push wrapper, recording each call into a shared log.
class RecordingPush : public JPushService
{
public:
    // Keeps a reference to the log, so the list must outlive this object.
    explicit RecordingPush(QStringList &log)
        : m_log(log)
    {
    }
    // The overrides don't call the base class, so no real push work is done. A QCoro task starts
    // running when it is called, so the entry is in the log at once, even before the caller awaits
    // it.
    QCoro::Task<> initialize() override { co_return m_log.append(u"push.initialize"_s); }
    QCoro::Task<> setAlias(QString alias) override { co_return m_log.append(u"push.setAlias "_s + alias); }
    QCoro::Task<> deleteAlias() override { co_return m_log.append(u"push.deleteAlias"_s); }
    QCoro::Task<> clearAllNotifications() override { co_return m_log.append(u"push.clearAllNotifications"_s); }
    QCoro::Task<> setBadge() override { co_return m_log.append(u"push.setBadge"_s); }
    // Unlike the calls above, this one also runs the base class, after logging.
    void dispose() override
    {
        m_log.append(u"push.dispose"_s);
        JPushService::dispose();
    }

private:
    QStringList &m_log;
};

// The media engine, recording each call with what it could see of the session at that moment.
class RecordingEngine : public WebRTCService
{
public:
    // The observe function runs at the moment of a call rather than at construction, so its text
    // shows how far the facade had got with a sign-out by then.
    RecordingEngine(QStringList &log, std::function<QString()> observe)
        : m_log(log)
        , m_observe(std::move(observe))
    {
    }
    // Forwards to the base class, so isConfigured() and the local user's name and avatar hold real
    // values that the tests read back.
    void configure(const IceServerConfig &servers, const QString &avatar, const QString &userId,
                   const QString &userName) override
    {
        m_log.append(u"engine.configure "_s + userId + u" "_s + userName);
        WebRTCService::configure(servers, avatar, userId, userName);
    }
    // Logs before the reset, so the text describes the state the facade left when it made the
    // call.
    QCoro::Task<> resetConfig() override
    {
        m_log.append(u"engine.resetConfig ("_s + m_observe() + u")"_s);
        co_await WebRTCService::resetConfig();
    }
    // Answers with the flag a test sets instead of real call state. Appending works in a const
    // method because m_log is a reference to a list held elsewhere.
    bool isInCall() const override
    {
        m_log.append(u"engine.isInCall ("_s + m_observe() + u")"_s);
        return inCall;
    }
    // Only records the request; inCall keeps its value until a test changes it.
    QCoro::Task<> endCall() override
    {
        m_log.append(u"engine.endCall"_s);
        co_return;
    }
    void dispose() override
    {
        m_log.append(u"engine.dispose"_s);
        WebRTCService::dispose();
    }

    // Set by a test to pretend that a call is under way.
    bool inCall = false;

private:
    QStringList &m_log;
    std::function<QString()> m_observe;
};
} // namespace CommunicationServiceTest
using CommunicationServiceTest::RecordingEngine;
using CommunicationServiceTest::RecordingPush;

// The communication facade over a real transport and the fake server, with
// the push wrapper and the media engine recording what the facade asks of
// them: its status, the sign-in and sign-out steps, the user it configures
// calls for, the reconnect on resume, and the router's events it carries.
class TestCommunicationService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusEmitsOnlyChanges();
    void disconnectRunsItsStepsInOrder();
    void userNameFallsBack_data();
    void userNameFallsBack();
    void resumeReconnects_data();
    void resumeReconnects();
    void signalingServiceNeedsIdentity();
    void webRtcServiceConfiguresOnce();
    void carriesRouterEventsOneTurnLater();
    void signInAgainHearsEachEventOnce();
    void disposeEndsEverything();

private:
    std::unique_ptr<CommunicationService> makeFacade(UnifiedMessageRouter *router);
    // Returns a copy, so a list taken before a step can be compared with the one after it.
    QList<Status> statuses() const { return m_statuses; }

    // Declared before the push wrapper and the engine, which refer to it, so it is destroyed after
    // them.
    QStringList m_log;
    std::unique_ptr<WebSocketSession> m_session;
    std::unique_ptr<WebSocketService> m_transport;
    std::unique_ptr<RecordingPush> m_push;
    std::unique_ptr<RecordingEngine> m_engine;
    // Held by value, so the same router object serves every test function, unlike the members
    // rebuilt in init().
    UnifiedMessageRouter m_router;
    std::unique_ptr<CommunicationService> m_facade;
    // Becomes null by itself when the signalling service is deleted, which is how the tests see
    // that the facade has let go of it.
    QPointer<SignalingService> m_signaling;
    QList<Status> m_statuses;
};

void TestCommunicationService::init()
{
    m_log.clear();
    m_statuses.clear();
    m_session = std::make_unique<WebSocketSession>();
    // When the session can't start, init() returns here and the test function is skipped, but
    // cleanup() still runs.
    QVERIFY(m_session->start(kFacadeToken, kFacadeUserId));
    m_transport = std::make_unique<WebSocketService>(
        WebSocketService::Dependencies{.api = m_session->api,
                                       .device = m_session->device,
                                       .encryption = m_session->encryption,
                                       .connectivity = std::make_shared<FakeConnectivity>()});
    m_push = std::make_unique<RecordingPush>(m_log);
    // Reads m_transport, m_facade and m_signaling when the engine is called, so it needs both the
    // transport and the facade to exist then, although the facade is made only after the engine.
    m_engine = std::make_unique<RecordingEngine>(m_log, [this] {
        return u"socket %1, user \"%2\", signalling %3"_s.arg(m_transport->isConnected() ? u"up"_s : u"down"_s,
                                                              m_facade->userId(), m_signaling ? u"kept"_s : u"gone"_s);
    });
    m_facade = makeFacade(&m_router);
}

// Builds a facade on the current transport, push wrapper and engine. Only the router varies: tests
// pass m_router to feed frames by hand, or null for the router that the transport feeds.
std::unique_ptr<CommunicationService> TestCommunicationService::makeFacade(UnifiedMessageRouter *router)
{
    auto facade = std::make_unique<CommunicationService>(CommunicationService::Dependencies{
        .transport = m_transport.get(), .push = m_push.get(), .router = router, .engine = m_engine.get()});
    // Each change goes into two lists: m_statuses for checking the values, and m_log, as a number,
    // for checking its place among the push and engine calls.
    connect(facade.get(), &CommunicationService::onStatusChanged, this, [this](Status status) {
        m_statuses.append(status);
        m_log.append(u"status "_s + QString::number(int(status)));
    });
    return facade;
}

void TestCommunicationService::cleanup()
{
    m_facade.reset();
    // The transport is null when init() stopped at the session check.
    if (m_transport) m_transport->dispose();
    m_transport.reset();
    m_engine.reset();
    m_push.reset();
    m_session.reset();
}

void TestCommunicationService::statusEmitsOnlyChanges()
{
    runTask(m_facade->initialize(kFacadeToken, QString(), kFacadeUserId, u"Alice"_s));
    // Two connects in one turn: "connecting" once.
    QCoro::Task<> first = m_facade->connect(kFacadeToken, kFacadeUserId);
    QCoro::Task<> second = m_facade->connect(kFacadeToken, kFacadeUserId);
    QCOMPARE(statuses(), QList<Status>{Status::connecting});
    runTask(std::move(first));
    runTask(std::move(second));
    // The transport's stream and connect() both report the socket up: "connected" once.
    QTRY_COMPARE(m_transport->isConnected(), true);
    // Leaves time for a late second report to arrive before the counts are taken.
    QTest::qWait(20);
    QCOMPARE(statuses().count(Status::connecting), 1);
    QCOMPARE(statuses().count(Status::connected), 1);
    QCOMPARE(statuses().last(), Status::connected);
    QCOMPARE(m_facade->status(), Status::connected);
    QVERIFY(m_facade->isConnected());
}

void TestCommunicationService::disconnectRunsItsStepsInOrder()
{
    runTask(m_facade->initialize(kFacadeToken, u"a.png"_s, kFacadeUserId, u"Alice"_s));
    runTask(m_facade->connect(kFacadeToken, kFacadeUserId));
    QVERIFY(m_transport->isConnected());
    // Fetching the service creates it, so that the log can show when the sign-out drops it.
    m_signaling = &m_facade->signalingService();
    m_engine->inCall = true;
    // Drops the entries of the sign-in, so the list below holds the steps of the sign-out alone.
    m_log.clear();

    runTask(m_facade->disconnect());
    // The socket closes first. The question about a call comes while user and signalling still
    // exist, so a running call could still be ended under that identity. Push is cleaned up next,
    // and the engine is reset last, when both user and signalling are gone.
    QCOMPARE(m_log, (QStringList{
                        u"status 0"_s,
                        u"engine.isInCall (socket down, user \"u1001\", signalling kept)"_s,
                        u"engine.endCall"_s,
                        u"push.setBadge"_s,
                        u"push.deleteAlias"_s,
                        u"push.clearAllNotifications"_s,
                        u"engine.resetConfig (socket down, user \"\", signalling gone)"_s,
                    }));
    QVERIFY(!m_facade->isInitialized());
    QVERIFY(m_facade->userId().isEmpty());
    QVERIFY(m_facade->userName().isEmpty());
    QVERIFY(m_facade->avatar().isEmpty());
    QVERIFY(!m_engine->isConfigured());
    // With the identity forgotten, asking for signalling is an error and must not bring the old
    // service back.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_facade->signalingService());

    // Without a call under way nothing is ended.
    runTask(m_facade->initialize(kFacadeToken, u"a.png"_s, kFacadeUserId, u"Alice"_s));
    m_engine->inCall = false;
    m_log.clear();
    runTask(m_facade->disconnect());
    // The engine may still be asked whether a call is running; only the ending must be absent.
    QVERIFY(!m_log.contains(u"engine.endCall"_s));
}

void TestCommunicationService::userNameFallsBack_data()
{
    QTest::addColumn<QString>("signedInAs");
    QTest::addColumn<bool>("signedOutFirst");
    QTest::addColumn<std::optional<QString>>("given");
    QTest::addColumn<QString>("userName");

    // The order of preference is the name given to connect(), then the one stored by initialize(),
    // then the user id. With "Alice" stored and "Bob" given, the result is "Bob".
    QTest::newRow("given") << u"Alice"_s << false << std::optional(u"Bob"_s) << u"Bob"_s;
    QTest::newRow("stored at sign-in") << u"Alice"_s << false << std::optional<QString>() << u"Alice"_s;
    QTest::newRow("none stored: the user id") << QString() << false << std::optional<QString>() << kFacadeUserId;
    // The sign-out clears "Alice", and connect() follows without a new initialize(), so the name
    // becomes "u1001".
    QTest::newRow("forgotten at sign-out: the user id")
        << u"Alice"_s << true << std::optional<QString>() << kFacadeUserId;
}

void TestCommunicationService::userNameFallsBack()
{
    QFETCH(QString, signedInAs);
    QFETCH(bool, signedOutFirst);
    QFETCH(std::optional<QString>, given);
    QFETCH(QString, userName);

    runTask(m_facade->initialize(kFacadeToken, QString(), kFacadeUserId, signedInAs));
    if (signedOutFirst) runTask(m_facade->disconnect());
    runTask(m_facade->connect(kFacadeToken, kFacadeUserId, given));
    QCOMPARE(m_facade->userName(), userName);
    // Calls are made under the same name.
    QCOMPARE(m_facade->webRtcService().localUserName(), std::optional(userName));
}

void TestCommunicationService::resumeReconnects_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<AppLifecycleState>("state");
    // Counts the handshakes of the whole test, including one made while preparing it. That is why
    // "socket up" expects 1 although the resume itself adds none.
    QTest::addColumn<int>("handshakes");

    // Signed in, the socket never opened (or lost): a return reconnects.
    QTest::newRow("signed in, socket down") << u"signed in"_s << AppLifecycleState::resumed << 1;
    QTest::newRow("socket up: nothing") << u"connected"_s << AppLifecycleState::resumed << 1;
    QTest::newRow("signed out: nothing") << u"signed out"_s << AppLifecycleState::resumed << 0;
    QTest::newRow("never signed in: nothing") << QString() << AppLifecycleState::resumed << 0;
    QTest::newRow("inactive: nothing") << u"signed in"_s << AppLifecycleState::inactive << 0;
    QTest::newRow("paused: nothing") << u"signed in"_s << AppLifecycleState::paused << 0;
}

void TestCommunicationService::resumeReconnects()
{
    QFETCH(QString, before);
    QFETCH(AppLifecycleState, state);
    QFETCH(int, handshakes);

    // An empty "before" skips all three preparations. The other values each sign in first, and
    // then connect, sign out or stay as they are.
    if (!before.isEmpty()) runTask(m_facade->initialize(kFacadeToken, QString(), kFacadeUserId, u"Alice"_s));
    if (before == u"connected"_s) runTask(m_facade->connect(kFacadeToken, kFacadeUserId));
    if (before == u"signed out"_s) runTask(m_facade->disconnect());

    const QList<Status> statusesBefore = statuses();
    m_facade->didChangeAppLifecycleState(state);
    // True only for the row that is signed in with the socket down: "connected" also expects one
    // handshake, but already has statuses from its own connect.
    if (handshakes > 0 && statusesBefore.isEmpty()) {
        QTRY_COMPARE(m_facade->status(), Status::connected);
        // The stored name stays.
        QCOMPARE(m_facade->userName(), u"Alice"_s);
    }
    // The lifecycle call gives nothing to await, so an unwanted reconnect gets time to show up as
    // an extra handshake.
    QTest::qWait(50);
    QCOMPARE(m_session->endpoint.handshakes().size(), handshakes);
    // Doing nothing means not even a "connecting".
    if (!statusesBefore.isEmpty() || handshakes == 0) QCOMPARE(statuses(), statusesBefore);
}

void TestCommunicationService::signalingServiceNeedsIdentity()
{
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_facade->signalingService());
    // A user id alone is not enough: signalling needs the name too.
    runTask(m_facade->initialize(kFacadeToken, QString(), kFacadeUserId, QString()));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_facade->signalingService());
    runTask(m_facade->disconnect());

    runTask(m_facade->initialize(kFacadeToken, QString(), kFacadeUserId, u"Alice"_s));
    SignalingService &signaling = m_facade->signalingService();
    // A second request returns the same object, so the facade creates one signalling service per
    // sign-in.
    QCOMPARE(&m_facade->signalingService(), &signaling);
    QCOMPARE(signaling.userId(), kFacadeUserId);
    m_signaling = &signaling;

    // The next user gets a new one.
    runTask(m_facade->disconnect());
    // The sign-out deletes the object, so a reference kept from before, such as the one above,
    // must not be used any more.
    QVERIFY(!m_signaling);
    runTask(m_facade->initialize(kFacadeToken, QString(), u"u3003"_s, u"Carol"_s));
    QCOMPARE(m_facade->signalingService().userId(), u"u3003"_s);
}

void TestCommunicationService::webRtcServiceConfiguresOnce()
{
    // Before a sign-in the engine can be fetched but stays unconfigured, whereas
    // signalingService() throws in the same state.
    QVERIFY(!m_facade->webRtcService().isConfigured());
    runTask(m_facade->initialize(kFacadeToken, u"a.png"_s, kFacadeUserId, u"Alice"_s));
    // Signing in alone doesn't configure the engine; the first webRtcService() call after it does.
    QVERIFY(!m_log.filter(u"engine.configure"_s).size());

    WebRTCService &engine = m_facade->webRtcService();
    // A repeated request must not configure again, so the log below still holds a single entry.
    m_facade->webRtcService();
    QCOMPARE(m_log.filter(u"engine.configure"_s), QStringList{u"engine.configure u1001 Alice"_s});
    QCOMPARE(engine.localUserAvatar(), std::optional(u"a.png"_s));
    QCOMPARE(engine.iceServers(), std::optional(IceServerConfig::defaultConfig()));

    // After a sign-out the next user's first use configures it again.
    runTask(m_facade->disconnect());
    runTask(m_facade->initialize(kFacadeToken, QString(), u"u3003"_s, u"Carol"_s));
    m_facade->webRtcService();
    // The filter matches "engine.configure" but not "engine.resetConfig", so the sign-out in
    // between adds nothing to this list.
    QCOMPARE(m_log.filter(u"engine.configure"_s),
             (QStringList{u"engine.configure u1001 Alice"_s, u"engine.configure u3003 Carol"_s}));
    // An empty avatar arrives as no avatar at all, and "a.png" of the previous user is gone.
    QCOMPARE(engine.localUserAvatar(), std::nullopt);
}

void TestCommunicationService::carriesRouterEventsOneTurnLater()
{
    m_router.initialize();
    runTask(m_facade->initialize(kFacadeToken, QString(), kFacadeUserId, u"Alice"_s));
    QStringList heard;
    // Makes a listener that ignores its arguments, so one helper fits signals with different
    // parameters and only the name is noted.
    const auto hear = [&heard](const QString &who) { return [&heard, who](const auto &...) { heard.append(who); }; };
    connect(&m_router, &UnifiedMessageRouter::onMessageDeleted, this, hear(u"router messageDeleted"_s));
    connect(&m_router, &UnifiedMessageRouter::onSensitiveWarning, this, hear(u"router sensitiveWarning"_s));
    connect(m_facade.get(), &CommunicationService::onNewMessage, this, hear(u"newMessage"_s));
    // None of the seven frames below raises this event, and the final comparison fails if it
    // appears.
    connect(m_facade.get(), &CommunicationService::onConversationUpdate, this, hear(u"conversationUpdate"_s));
    connect(m_facade.get(), &CommunicationService::onMessageSent, this, hear(u"messageSent"_s));
    connect(m_facade.get(), &CommunicationService::onMessageRecalled, this, hear(u"messageRecalled"_s));
    connect(m_facade.get(), &CommunicationService::onMessageDeleted, this, hear(u"messageDeleted"_s));
    connect(m_facade.get(), &CommunicationService::onMessageError, this, hear(u"messageError"_s));
    connect(m_facade.get(), &CommunicationService::onSensitiveWarning, this, hear(u"sensitiveWarning"_s));
    connect(m_facade.get(), &CommunicationService::onGroupMemberChange, this, hear(u"groupMemberChange"_s));

    const QJsonObject data{{u"conversationId"_s, u"c1"_s}};
    for (const QJsonObject &frame :
         {FakeServerFrames::newMessage(u"m1"_s, u"c1"_s, u"hi"_s),
          FakeServerFrames::messageSent(u"temp_1"_s, u"m2"_s, u"c1"_s),
          FakeServerFrames::messageRecalled(u"m1"_s, u"c1"_s), FakeServerFrames::messageDeleted(u"c1"_s, {u"m1"_s}),
          QJsonObject{{u"type"_s, u"messageError"_s}, {u"data"_s, data}},
          FakeServerFrames::sensitiveWarning(u"temp_1"_s),
          QJsonObject{{u"type"_s, u"conversationMemberChange"_s}, {u"data"_s, data}}})
        m_router.routeMessage(frame);

    // One turn dispatches the frames; the facade's events come a turn after each.
    QCoreApplication::processEvents();
    // Seven frames give seven facade events, and two of them are also heard directly at the
    // router: 7 + 2 = 9.
    QTRY_COMPARE(heard.size(), 9);
    // The router's own listener comes first because the facade passes the event on a turn later.
    QCOMPARE(heard.indexOf(u"router messageDeleted"_s) < heard.indexOf(u"messageDeleted"_s), true);
    QCOMPARE(heard.indexOf(u"router sensitiveWarning"_s) < heard.indexOf(u"sensitiveWarning"_s), true);
    // With the two router entries taken out, the rest must be the facade's events in the order the
    // frames were routed.
    heard.removeAll(u"router messageDeleted"_s);
    heard.removeAll(u"router sensitiveWarning"_s);
    QCOMPARE(heard, (QStringList{u"newMessage"_s, u"messageSent"_s, u"messageRecalled"_s, u"messageDeleted"_s,
                                 u"messageError"_s, u"sensitiveWarning"_s, u"groupMemberChange"_s}));
}

void TestCommunicationService::signInAgainHearsEachEventOnce()
{
    // The process router: the one the transport feeds.
    m_facade = makeFacade(nullptr);
    QStringList heard;
    connect(m_facade.get(), &CommunicationService::onNewMessage, this,
            [&heard](const MessageModel &message) { heard.append(u"new "_s + message.objectId); });
    connect(m_facade.get(), &CommunicationService::onMessageRecalled, this,
            [&heard](const MessageModel &message) { heard.append(u"recalled "_s + message.objectId); });

    // One round of sign-in, connect, new message and recall. Each round must add exactly two
    // entries to heard, however many rounds came before.
    const auto signInAndHear = [&](const QString &messageId) {
        runTask(m_facade->initialize(kFacadeToken, QString(), kFacadeUserId, u"Alice"_s));
        runTask(m_facade->connect(kFacadeToken, kFacadeUserId));
        QVERIFY(m_transport->isConnected());
        QCOMPARE(m_session->endpoint.sendFrameToUser(kFacadeUserId,
                                                     FakeServerFrames::newMessage(messageId, u"c1"_s, u"hi"_s)),
                 1);
        m_session->endpoint.sendFrameToUser(kFacadeUserId, FakeServerFrames::messageRecalled(messageId, u"c1"_s));
    };

    signInAndHear(u"m1"_s);
    QTRY_COMPARE(heard.size(), 2);
    runTask(m_facade->disconnect());
    signInAndHear(u"m2"_s);
    QTRY_COMPARE(heard.size(), 4);
    // Duplicates may arrive after the fourth entry, so the test waits before comparing the full
    // list. A listener left from the first sign-in would make "new m2" and "recalled m2" appear
    // twice.
    QTest::qWait(50);
    QCOMPARE(heard, (QStringList{u"new m1"_s, u"recalled m1"_s, u"new m2"_s, u"recalled m2"_s}));
    runTask(m_facade->disconnect());
}

void TestCommunicationService::disposeEndsEverything()
{
    m_router.initialize();
    runTask(m_facade->initialize(kFacadeToken, QString(), kFacadeUserId, u"Alice"_s));
    runTask(m_facade->connect(kFacadeToken, kFacadeUserId));
    m_signaling = &m_facade->signalingService();
    int events = 0;
    connect(m_facade.get(), &CommunicationService::onNewMessage, this, [&events] { ++events; });
    m_log.clear();
    const QList<Status> before = statuses();

    // A frame already routed, then the end.
    m_router.routeMessage(FakeServerFrames::newMessage(u"m1"_s, u"c1"_s, u"hi"_s));
    // Lets the router dispatch the frame while the facade's own event, due a turn later, is still
    // waiting. Disposing now tests that this waiting event is dropped.
    QCoreApplication::processEvents();
    m_facade->dispose();
    // The engine goes before push, and no status entry stands between them or after them.
    QCOMPARE(m_log, (QStringList{u"engine.dispose"_s, u"push.dispose"_s}));
    QVERIFY(!m_signaling);
    QVERIFY(!m_router.isInitialized());
    // cleanup() calls dispose() on this transport afterwards, so that call has to cope with a
    // stream that is already closed.
    QVERIFY(m_transport->onConnectionStatus()->isClosed());
    // The status reads as disconnected although no change was emitted, so listeners can't learn of
    // a dispose through onStatusChanged.
    QCOMPARE(m_facade->status(), Status::disconnected);
    QVERIFY(!m_facade->isInitialized());
    // Silent: no status, no event of the frame queued before.
    QTest::qWait(50);
    QCOMPARE(events, 0);
    QCOMPARE(statuses(), before);
}

// Sockets, timers and queued events need only an event loop, so this test runs without a GUI
// application.
BREVANT_TEST_GUILESS_MAIN(TestCommunicationService)
#include "tst_communication_service.moc"
