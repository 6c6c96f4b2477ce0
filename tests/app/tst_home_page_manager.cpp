#include "app/home_page_manager.h"
#include "core/models/message_model.h"
#include "core/navigation/navigator_state.h"
#include "core/utils/clock.h"
#include "fake_server_frames.h"
#include "home_session_fixture.h"
#include "log_capture.h"
#include "run_task.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const auto kMe = SessionFixture::liLei().objectId;
const QStringList kCoreLoadPaths{u"contact/list"_s, u"contact/listRequests"_s, u"conversation/list"_s,
                                 u"notification/unread-count"_s, u"user/deviceList"_s};
const auto kProfilePath = u"user/profile"_s;

FakeResponse delayed(FakeResponse response, std::chrono::milliseconds delay)
{
    response.delay = delay;
    return response;
}

int countRequests(const FakeBrevantServer &server, const QString &path)
{
    return int(server.requestsTo(path).size());
}

// The frame of a call signal of `type`, `data` keys replaced or removed (null).
QJsonObject signalFrame(const QString &type, const QString &sessionId, const QJsonObject &changes,
                        const QJsonObject &payload = {})
{
    QJsonObject frame = FakeServerFrames::callSignal(type, u"u-caller"_s, sessionId, payload);
    QJsonObject data = frame.value(u"data"_s).toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull())
            data.remove(it.key());
        else
            data.insert(it.key(), it.value());
    }
    frame.insert(u"data"_s, data);
    return frame;
}

// A call message as the server keeps it in the history.
QJsonObject historyCall(const QString &id, const QDateTime &createdAt, const QJsonObject &content)
{
    return {{u"objectId"_s, id},
            {u"createdAt"_s, createdAt.toUTC().toString(Qt::ISODateWithMs)},
            {u"userId"_s, u"u-caller"_s},
            {u"conversationId"_s, u"sc_u-caller_u-lilei"_s},
            {u"content"_s, content}};
}
} // namespace

// The manager of a home page over a signed-in session on the fake server:
// the session start in its order and overlap, the key wait and the fallback
// reconnects, the transport's forced sign-outs, the call records the signals
// leave in the chats, the missed invitations, the refresh and sign-in
// changes, and the end that closes the socket.
class TestHomePageManager : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void timingDefaults();
    void sessionStartConnectsAndLoadsSideBySide();
    void refreshTickLoadsWithTheProfile();
    void keysNeverReadyStillConnect();
    void fallbackReconnects_data();
    void fallbackReconnects();
    void userWithoutTokenUsesTheRestCredentials();
    void forcedSignOuts_data();
    void forcedSignOuts();
    void authErrorFrame_data();
    void authErrorFrame();
    void callRecords_data();
    void callRecords();
    void pendingInvitations_data();
    void pendingInvitations();
    void overlappingInvitationChecksRunOnce();
    void signInChangesAndSignOut();
    void disposeClosesTheSocket();

private:
    // Starts a fixture signed in, runs the manager's session start.
    HomePageManager *startSession(HomePageManagerTimings timings = HomeSessionFixture::timings(),
                                  WebSocketServiceTimings transportTimings = {});
    bool waitForHandshakes(int count);

    std::unique_ptr<HomeSessionFixture> m_f;
};

void TestHomePageManager::cleanup()
{
    m_f.reset();
}

HomePageManager *TestHomePageManager::startSession(HomePageManagerTimings timings,
                                                   WebSocketServiceTimings transportTimings)
{
    m_f = std::make_unique<HomeSessionFixture>(transportTimings);
    if (!m_f->start()) return nullptr;
    m_f->signIn();
    HomePageManager *manager = m_f->makeManager(timings);
    runTask(manager->initialize());
    return manager;
}

bool TestHomePageManager::waitForHandshakes(int count)
{
    return QTest::qWaitFor([&] { return m_f->endpoint.handshakes().size() >= count; }, 5000);
}

void TestHomePageManager::timingDefaults()
{
    const HomePageManagerTimings timings;
    QCOMPARE(timings.encryptionPolls, 50);
    QCOMPARE(timings.encryptionPollInterval, 100ms);
    QCOMPARE(timings.fallbackReconnects, 2);
    QCOMPARE(timings.fallbackReconnectDelay, 500ms);
    QCOMPARE(timings.dataRefreshInterval, 300s);
}

// The theme is read again, the call state set up with the user's token, the
// socket opened with the session's credentials, and the five loads (without
// the profile) are on their way together while the first is still answered.
void TestHomePageManager::sessionStartConnectsAndLoadsSideBySide()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    const auto issued = m_f->signIn();
    // A colour chosen after the theme started: only a second init applies it.
    m_f->session.session.storage.setString(QString::fromLatin1(ThemeProvider::kThemeColorIndexEntry), u"3"_s);
    // The first load is held back; the others must not wait for it.
    m_f->contactRoutes.setReply(
        u"contact/list"_s, delayed(FakeResponse::envelope(200, {}, QJsonObject{{u"results"_s, QJsonArray()}}), 400ms));
    QHash<QString, qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    connect(&m_f->server, &FakeBrevantServer::requestReceived, this,
            [&](const FakeRequest &request) { arrivals.insert(request.path, clock.elapsed()); });

    HomePageManager *manager = m_f->makeManager(HomeSessionFixture::timings());
    runTask(manager->initialize());

    QCOMPARE(m_f->theme->primaryColor(), ThemeProvider::themeColors().at(3));
    QVERIFY(m_f->callState->isInitialized());
    QCOMPARE(m_f->callState->token(), issued.session.token);
    QVERIFY(m_f->transport->isConnected());
    QCOMPARE(m_f->endpoint.handshakes().size(), 1);
    const QUrlQuery query = m_f->endpoint.handshakes().first().query;
    QCOMPARE(query.queryItemValue(u"token"_s), issued.session.token);
    QCOMPARE(query.queryItemValue(u"userId"_s), kMe);

    for (const QString &path : kCoreLoadPaths) {
        QVERIFY2(arrivals.contains(u"/im/v1/"_s + path), qPrintable(path));
        QCOMPARE(countRequests(m_f->server, path), 1);
        QVERIFY2(arrivals.value(u"/im/v1/"_s + path) < arrivals.value(u"/im/v1/contact/list"_s) + 300,
                 qPrintable(path));
    }
    QVERIFY(arrivals.value(u"/im/v1/ws"_s) < arrivals.value(u"/im/v1/contact/list"_s) + 300);
    QCOMPARE(countRequests(m_f->server, kProfilePath), 0);
    QVERIFY(m_f->manager->refreshTimer() || QTest::qWaitFor([&] { return m_f->manager->refreshTimer(); }));
}

// Every refresh loads the five again and the profile with them.
void TestHomePageManager::refreshTickLoadsWithTheProfile()
{
    QVERIFY(startSession(HomeSessionFixture::timings(150ms)));
    QVERIFY(QTest::qWaitFor([&] { return countRequests(m_f->server, kProfilePath) >= 1; }, 3000));
    for (const QString &path : kCoreLoadPaths)
        QVERIFY2(QTest::qWaitFor([&] { return countRequests(m_f->server, path) >= 2; }, 3000), qPrintable(path));
}

// Without keys the manager waits its fifty polls, warns, and connects all the same.
void TestHomePageManager::keysNeverReadyStillConnect()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->signIn();
    runTask(m_f->session.session.encryption.clearKeys());
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    runTask(m_f->makeManager(HomeSessionFixture::timings())->initialize());

    QVERIFY(log.contains(u"【WebSocket】加密初始化超时，继续连接"_s));
    QCOMPARE(m_f->endpoint.handshakes().size(), 1);
    QVERIFY(clock.elapsed() >= 50 * 4);
}

// After the connect the manager reconnects twice, 500 ms (here 150 ms) apart,
// only while the socket is neither up, on its way, nor waiting to retry.
void TestHomePageManager::fallbackReconnects_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("transportRetries");
    QTest::addColumn<int>("managerReconnects");

    QTest::newRow("connected") << false << true << 0;
    QTest::newRow("refused, the transport retrying") << true << true << 0;
    QTest::newRow("refused, the transport given up") << true << false << 2;
}

void TestHomePageManager::fallbackReconnects()
{
    QFETCH(bool, refuse);
    QFETCH(bool, transportRetries);
    QFETCH(int, managerReconnects);

    WebSocketServiceTimings transport;
    if (transportRetries) {
        // The transport's first retry is still ahead when the manager looks.
        transport.transport.reconnectFirstDelay = 2s;
    } else {
        // The transport's attempts are spent long before the manager looks.
        transport.transport.reconnectFirstDelay = 1ms;
        transport.transport.reconnectBaseDelay = 1ms;
        transport.transport.reconnectMaxDelay = 1ms;
    }
    HomePageManagerTimings timings = HomeSessionFixture::timings();
    timings.fallbackReconnectDelay = 250ms;

    m_f = std::make_unique<HomeSessionFixture>(transport);
    QVERIFY(m_f->start());
    if (refuse) m_f->endpoint.refuseHandshakes(503, "Service Unavailable");
    m_f->signIn();
    runTask(m_f->makeManager(timings)->initialize());
    QTest::qWait(100);

    // Handshakes come in bursts: the connect with the transport's own
    // attempts, then one burst per reconnect of the manager.
    int bursts = 0;
    qint64 last = -1000;
    for (const FakeWebSocketHandshake &handshake : m_f->endpoint.handshakes()) {
        if (handshake.receivedAtMs - last > 150) ++bursts;
        last = handshake.receivedAtMs;
    }
    QCOMPARE(bursts, 1 + managerReconnects);
}

// A profile reload leaves the current user without a token: the REST
// client's credentials open the socket.
void TestHomePageManager::userWithoutTokenUsesTheRestCredentials()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    const auto issued = m_f->signIn();
    runTask(m_f->auth->loadUserProfile(kMe, false));
    QVERIFY(m_f->auth->currentUser());
    QVERIFY(!m_f->auth->currentUser()->token || m_f->auth->currentUser()->token->isEmpty());
    runTask(m_f->makeManager(HomeSessionFixture::timings())->initialize());
    QCOMPARE(m_f->endpoint.handshakes().size(), 1);
    QCOMPARE(m_f->endpoint.handshakes().first().query.queryItemValue(u"token"_s), issued.session.token);
    QVERIFY(m_f->transport->isConnected());
}

void TestHomePageManager::forcedSignOuts_data()
{
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<QString>("message");

    QTest::newRow("kick-out") << FakeServerFrames::kickOut() << u"您已被强制下线，请重新登录"_s;
    QTest::newRow("password reset") << FakeServerFrames::passwordReset() << u"您的密码已被重置，请重新登录"_s;
}

// The server's frame signs the user out onto the sign-in page with its message.
void TestHomePageManager::forcedSignOuts()
{
    QFETCH(QJsonObject, frame);
    QFETCH(QString, message);

    QVERIFY(startSession());
    SnackBarRecorder snackBars(m_f->scene.window());
    m_f->endpoint.sendFrame(frame);

    QVERIFY(QTest::qWaitFor([&] { return m_f->routeNames() == QStringList{u"/login"_s}; }, 5000));
    QVERIFY(!m_f->auth->isLoggedIn());
    QCOMPARE(snackBars.messages(), QStringList{message});
    QVERIFY(m_f->waitForServerSignOut());
}

void TestHomePageManager::authErrorFrame_data()
{
    QTest::addColumn<bool>("reloginWorks");
    QTest::newRow("silent re-login works") << true;
    QTest::newRow("silent re-login refused") << false;
}

// An "error" frame with 401: one silent re-login and a new socket, quietly;
// a refused re-login ends on the sign-in page with its message.
void TestHomePageManager::authErrorFrame()
{
    QFETCH(bool, reloginWorks);

    QVERIFY(startSession());
    const QStringList routes = m_f->routeNames();
    SnackBarRecorder snackBars(m_f->scene.window());
    if (!reloginWorks)
        m_f->server.on(u"POST"_s, u"user/loginWithToken"_s, FakeResponse::envelope(401, u"token expired"_s));
    m_f->endpoint.sendFrame(FakeServerFrames::error(401, u"unauthorized"_s));

    if (reloginWorks) {
        QVERIFY(waitForHandshakes(2));
        QVERIFY(QTest::qWaitFor([&] { return m_f->transport->isConnected(); }, 5000));
        QCOMPARE(countRequests(m_f->server, u"user/loginWithToken"_s), 1);
        QCOMPARE(m_f->routeNames(), routes);
        QVERIFY(m_f->auth->isLoggedIn());
        QVERIFY(snackBars.messages().isEmpty());
    } else {
        QVERIFY(QTest::qWaitFor([&] { return m_f->routeNames() == QStringList{u"/login"_s}; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !snackBars.messages().isEmpty(); }, 5000));
        QCOMPARE(snackBars.messages(), QStringList{u"登录已失效，请重新登录"_s});
        QVERIFY(m_f->waitForServerSignOut());
    }
}

void TestHomePageManager::callRecords_data()
{
    QTest::addColumn<QList<QJsonObject>>("frames");
    // conversation id -> call sub-type and call type of its one record; empty: no record anywhere.
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QString>("subType");
    QTest::addColumn<QString>("callType");

    const QJsonObject none;
    QTest::newRow("invite then cancel: one record")
        << QList{signalFrame(u"callInvite"_s, u"s-1"_s, none), signalFrame(u"callCancel"_s, u"s-1"_s, none)}
        << u"sc_u1001_u2002"_s << u"callInvite"_s << u"audio"_s;
    QTest::newRow("call type from the payload")
        << QList{signalFrame(u"callHangup"_s, u"s-2"_s, none, {{u"callType"_s, u"video"_s}})} << u"sc_u1001_u2002"_s
        << u"callHangup"_s << u"video"_s;
    QTest::newRow("accept and ringing make none")
        << QList{signalFrame(u"callAccept"_s, u"s-3"_s, none), signalFrame(u"callRinging"_s, u"s-3"_s, none)}
        << QString() << QString() << QString();
    QTest::newRow("to this user: filed under the sender")
        << QList{signalFrame(u"callBusy"_s, u"s-4"_s, {{u"conversationId"_s, QJsonValue::Null}, {u"targetId"_s, kMe}})}
        << u"u-caller"_s << u"callBusy"_s << u"audio"_s;
    QTest::newRow("to another user: filed under that user")
        << QList{signalFrame(u"callReject"_s, u"s-5"_s,
                             {{u"conversationId"_s, QJsonValue::Null}, {u"targetId"_s, u"u-other"_s}})}
        << u"u-other"_s << u"callReject"_s << u"audio"_s;
    QTest::newRow("no conversation at all")
        << QList{signalFrame(u"callInvite"_s, u"s-6"_s,
                             {{u"conversationId"_s, QJsonValue::Null}, {u"targetId"_s, QJsonValue::Null}})}
        << QString() << QString() << QString();
}

void TestHomePageManager::callRecords()
{
    QFETCH(QList<QJsonObject>, frames);
    QFETCH(QString, conversationId);
    QFETCH(QString, subType);
    QFETCH(QString, callType);

    QVERIFY(startSession());
    LogCapture log;
    QSignalSpy chatChanged(m_f->chat.get(), &ChatProvider::changed);
    for (const QJsonObject &frame : frames)
        m_f->endpoint.sendFrame(frame);
    // A ping behind the signals: its pong has come when they have been handled.
    m_f->endpoint.sendFrame(FakeServerFrames::pong());
    QTest::qWait(150);

    for (const QString &id : {u"sc_u1001_u2002"_s, u"u-caller"_s, u"u-other"_s, kMe}) {
        const QList<MessageModel> records = m_f->chat->messages(id);
        if (id != conversationId) {
            QVERIFY2(records.isEmpty(), qPrintable(id));
            continue;
        }
        QCOMPARE(records.size(), 1);
        const MessageModel &record = records.first();
        QCOMPARE(record.content.value(u"type"_s).toString(), u"call"_s);
        QCOMPARE(record.content.value(u"callSubType"_s).toString(), subType);
        QCOMPARE(record.content.value(u"callType"_s).toString(), callType);
        QCOMPARE(record.userId, u"u-caller"_s);
        QCOMPARE(record.status, u"sent"_s);
        QCOMPARE(record.conversationId, conversationId);
    }
    if (QTest::currentDataTag() == "no conversation at all"_L1)
        QVERIFY(log.contains(u"[HomePageManager] Cannot create call message, conversationId is empty"_s));
}

void TestHomePageManager::pendingInvitations_data()
{
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<bool>("rings");
    QTest::addColumn<bool>("conference");

    const QJsonObject invite{{u"type"_s, u"callInvite"_s},
                             {u"sessionId"_s, u"s-missed"_s},
                             {u"roomId"_s, u"call_s-missed"_s},
                             {u"callType"_s, u"video"_s},
                             {u"callerName"_s, u"Caller"_s}};
    QJsonObject conference = invite;
    conference.insert(u"roomId"_s, u"conf_team"_s);
    QJsonObject hangup = invite;
    hangup.insert(u"type"_s, u"callHangup"_s);

    QTest::newRow("recent invitation") << 10 << invite << true << false;
    QTest::newRow("older than a minute") << 61 << invite << false << false;
    QTest::newRow("conference room") << 10 << conference << true << true;
    QTest::newRow("hang-up only") << 10 << hangup << false << false;
}

// A call invitation of the last minute rings at the session start; an older
// one, or another signal, does not.
void TestHomePageManager::pendingInvitations()
{
    QFETCH(int, ageSeconds);
    QFETCH(QJsonObject, content);
    QFETCH(bool, rings);
    QFETCH(bool, conference);

    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->chatRoutes.addPendingCall(historyCall(u"m-call"_s, now().addSecs(-ageSeconds), content));
    m_f->signIn();
    runTask(m_f->makeManager(HomeSessionFixture::timings())->initialize());

    const auto &session = m_f->callState->currentSession();
    QCOMPARE(session.has_value(), rings);
    if (!rings) return;
    QCOMPARE(session->state, CallState::ringing);
    QCOMPARE(session->role, CallRole::callee);
    QCOMPARE(session->sessionId, u"s-missed"_s);
    QCOMPARE(session->callType, CallType::video);
    QCOMPARE(session->callerId, u"u-caller"_s);
    QCOMPARE(session->callerName, u"Caller"_s);
    QCOMPARE(session->calleeId, kMe);
    QCOMPARE(session->calleeName, SessionFixture::liLei().nickname);
    QCOMPARE(session->isConference, conference);
}

// Checks started while one runs return at once: one request reaches the server.
void TestHomePageManager::overlappingInvitationChecksRunOnce()
{
    HomePageManager *manager = startSession();
    QVERIFY(manager);
    m_f->server.clearRequests();
    m_f->chatRoutes.setReply(u"message/pendingCalls"_s,
                             delayed(FakeResponse::envelope(200, {}, QJsonObject{{u"items"_s, QJsonArray()}}), 200ms));
    auto first = manager->checkPendingCallInvites();
    runTask(manager->checkPendingCallInvites());
    runTask(std::move(first));
    QCOMPARE(countRequests(m_f->server, u"message/pendingCalls"_s), 1);
}

// The same user's profile change keeps the refresh running; signing out
// stops it and empties the announcement and notification stores.
void TestHomePageManager::signInChangesAndSignOut()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->officeRoutes.setAnnouncementUnreadCount(4);
    m_f->officeRoutes.setNotificationUnread(2, QJsonObject{{u"system"_s, 2}});
    m_f->signIn();
    HomePageManager *manager = m_f->makeManager(HomeSessionFixture::timings());
    runTask(manager->initialize());
    QVERIFY(QTest::qWaitFor([&] { return manager->refreshTimer(); }));
    runTask(m_f->announcements->loadUnreadCount());
    QCOMPARE(m_f->announcements->unreadCount(), 4);
    QCOMPARE(m_f->notifications->unread().unreadCount, 2);

    // A restart would replace the timer: the old one would be gone.
    const QPointer<const QTimer> timer = manager->refreshTimer();
    QSignalSpy authChanged(m_f->auth.get(), &AuthProvider::changed);
    runTask(m_f->auth->loadUserProfile(kMe, true));
    QCOMPARE(authChanged.count(), 1);
    QVERIFY(timer);
    QCOMPARE(manager->refreshTimer(), timer.data());

    runTask(m_f->auth->logout(m_f->homePage()));
    QCOMPARE(manager->refreshTimer(), nullptr);
    QCOMPARE(m_f->announcements->unreadCount(), 0);
    QCOMPARE(m_f->notifications->unread().unreadCount, 0);
    QVERIFY(m_f->waitForServerSignOut());
}

// Leaving the home page closes the socket the way the client always does.
void TestHomePageManager::disposeClosesTheSocket()
{
    HomePageManager *manager = startSession();
    QVERIFY(manager);
    QCOMPARE(m_f->endpoint.openConnectionCount(), 1);
    manager->dispose();
    QVERIFY(QTest::qWaitFor([&] { return m_f->endpoint.openConnectionCount() == 0; }, 5000));
    QCOMPARE(m_f->endpoint.clients().first().closeCode, 1000);
    QVERIFY(!m_f->transport->isConnected());
}

BREVANT_TEST_MAIN(TestHomePageManager)
#include "tst_home_page_manager.moc"
