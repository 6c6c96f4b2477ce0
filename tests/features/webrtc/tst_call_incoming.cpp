#include "caller_call_fixture.h"
#include "core/services/communication_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/signaling_service.h"
#include "log_capture.h"
#include "recording_call_engine.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The callee's side of the call state, for u1001 over its real transport
// and the fake server's relay, with an engine that only records. Other
// users have no socket: their signals are written to u1001's socket by the
// server as the relay would, and what u1001 sends shows in the relay's records.
class TestCallIncoming : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void invitations_data();
    void invitations();
    void aCancelledSessionIsRememberedForItsWindow_data();
    void aCancelledSessionIsRememberedForItsWindow();
    void aStoredInvitationRingsWithoutReply();
    void aRepeatWithAConferenceRoomMakesAConference();
    void aThirdCallerIsBusyAndTheCallGoesOn_data();
    void aThirdCallerIsBusyAndTheCallGoesOn();
    void collisions_data();
    void collisions();
    void acceptingAnswersWithTheDeviceIdAndConnects();
    void anAnswerWithoutMediaIsRefused();
    void refusing_data();
    void refusing();
    void theCallersCancelEndsARingingCall();
    void acceptedOnOtherDevice_data();
    void acceptedOnOtherDevice();
    void anAnswerOnAnotherDeviceStopsTheRinging();

private:
    // A signal of `type` from `senderId` to u1001 with the data `data`
    // (roomId, sessionId, targetId, conversationId, payload).
    void peerSends(const QString &type, const QString &senderId, QJsonObject data);
    // An invitation from u2002 of `sessionId`, its room the conversation's.
    void inviteFrom(const QString &senderId, const QString &sessionId, const QJsonObject &payload = {});
    QList<QJsonObject> sentData(const QString &type) const;
    void connectTransport();

    static inline const QString kMe = CallerCallFixture::kCaller;
    static inline const QString kPeer = CallerCallFixture::kCallee;
    static inline const QString kConversation = CallerCallFixture::kConversation;
    static inline const QString kToken = u"token-callee-51aa"_s;

    std::unique_ptr<CallerCallFixture> m_f;
    RecordingCallEngine *m_engine = nullptr;
};

void TestCallIncoming::init()
{
    auto engine = std::make_unique<RecordingCallEngine>();
    m_engine = engine.get();
    m_f = std::make_unique<CallerCallFixture>(kToken, std::move(engine));
    QVERIFY(m_f->start());
}

void TestCallIncoming::cleanup()
{
    m_f.reset();
    m_engine = nullptr;
}

void TestCallIncoming::connectTransport()
{
    runTask(m_f->client->transport().connect(kToken, kMe));
    QVERIFY(m_f->client->transport().isConnected());
}

void TestCallIncoming::peerSends(const QString &type, const QString &senderId, QJsonObject data)
{
    data.insert(u"senderId"_s, senderId);
    QCOMPARE(m_f->server.endpoint.sendFrameToUser(kMe, QJsonObject{{u"type"_s, type}, {u"data"_s, data}}), 1);
}

void TestCallIncoming::inviteFrom(const QString &senderId, const QString &sessionId, const QJsonObject &payload)
{
    const QString conversation = u"sc_u1001_"_s + senderId;
    peerSends(u"callInvite"_s, senderId,
              {{u"roomId"_s, u"call_"_s + conversation},
               {u"sessionId"_s, sessionId},
               {u"targetId"_s, kMe},
               {u"conversationId"_s, conversation},
               {u"payload"_s, payload}});
}

QList<QJsonObject> TestCallIncoming::sentData(const QString &type) const
{
    QList<QJsonObject> data;
    for (const FakeCallRelayRecord &record : m_f->server.relay.records(type))
        if (record.senderId == kMe) data.append(record.frame.value(u"data"_s).toObject());
    return data;
}

// What an invitation makes of an idle client: a ringing session (with the
// id, type and conference flag it reads) or nothing, and callRinging only
// for a ringing one-to-one call.
void TestCallIncoming::invitations_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("sessionId"); // empty: nothing rings
    QTest::addColumn<CallType>("callType");
    QTest::addColumn<bool>("isConference");

    const QJsonObject video{{u"callType"_s, u"video"_s}, {u"callerName"_s, u"Han Meimei"_s}};
    QTest::newRow("one-to-one video") << QJsonObject{{u"roomId"_s, u"call_sc_u1001_u2002"_s},
                                                     {u"sessionId"_s, u"s-video"_s},
                                                     {u"targetId"_s, kMe},
                                                     {u"payload"_s, video}}
                                      << u"s-video"_s << CallType::video << false;
    QTest::newRow("another target: dropped, no reply")
        << QJsonObject{{u"roomId"_s, u"call_x"_s}, {u"sessionId"_s, u"s-other"_s}, {u"targetId"_s, u"u3003"_s}}
        << QString() << CallType::voice << false;
    QTest::newRow("no session id, four-part room: its id rings")
        << QJsonObject{{u"roomId"_s, u"call_s-room_u2002_u1001"_s}, {u"targetId"_s, kMe}} << u"s-room"_s
        << CallType::voice << false;
    QTest::newRow("no session id, two-part room: dropped")
        << QJsonObject{{u"roomId"_s, u"call_sc-u1001-u2002"_s}, {u"targetId"_s, kMe}} << QString() << CallType::voice
        << false;
    QTest::newRow("no call type: voice") << QJsonObject{{u"sessionId"_s, u"s-plain"_s}, {u"roomId"_s, u"call_r"_s}}
                                         << u"s-plain"_s << CallType::voice << false;
    QTest::newRow("unknown call type: voice")
        << QJsonObject{{u"sessionId"_s, u"s-odd"_s}, {u"payload"_s, QJsonObject{{u"callType"_s, u"hologram"_s}}}}
        << u"s-odd"_s << CallType::voice << false;
    QTest::newRow("conference room: no ringing reply")
        << QJsonObject{{u"sessionId"_s, u"s-conf"_s}, {u"roomId"_s, u"conf_g42"_s}} << u"s-conf"_s << CallType::voice
        << true;
}

void TestCallIncoming::invitations()
{
    QFETCH(QJsonObject, data);
    QFETCH(QString, sessionId);
    QFETCH(CallType, callType);
    QFETCH(bool, isConference);
    connectTransport();

    peerSends(u"callInvite"_s, kPeer, data);
    QVERIFY(m_f->settle());
    if (sessionId.isEmpty()) {
        QCOMPARE(m_f->calls->currentSession(), std::nullopt);
        QCOMPARE(m_f->tones.tones, QStringList{});
        QCOMPARE(m_f->windowRaises, 0);
        QCOMPARE(m_f->server.relay.records().size(), 0);
        return;
    }
    const CallSession session = m_f->calls->currentSession().value();
    QCOMPARE(session.sessionId, sessionId);
    QCOMPARE(session.state, CallState::ringing);
    QCOMPARE(session.role, CallRole::callee);
    QCOMPARE(session.callType, callType);
    QCOMPARE(session.isConference, isConference);
    QCOMPARE(session.callerId, kPeer);
    QCOMPARE(session.calleeId, kMe);
    QCOMPARE(m_f->tones.tones, QStringList{u"ring"_s});
    QCOMPARE(m_f->windowRaises, 1);
    if (isConference) {
        QVERIFY(m_f->settle());
        QCOMPARE(sentData(u"callRinging"_s).size(), 0);
        return;
    }
    QTRY_COMPARE(sentData(u"callRinging"_s).size(), 1);
    const QJsonObject ringing = sentData(u"callRinging"_s).constFirst();
    QCOMPARE(ringing.value(u"sessionId"_s).toString(), sessionId);
    QCOMPARE(ringing.value(u"targetId"_s).toString(), kPeer);
}

// A cancel is remembered for 30 s (inclusive), even with no call: an
// invitation for it within that is dropped and the entry forgotten, a later
// one rings.
void TestCallIncoming::aCancelledSessionIsRememberedForItsWindow_data()
{
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("rings");
    QTest::newRow("20 s ago: dropped") << 20 << false;
    QTest::newRow("30 s ago: still dropped") << 30 << false;
    QTest::newRow("40 s ago: rings") << 40 << true;
}

void TestCallIncoming::aCancelledSessionIsRememberedForItsWindow()
{
    QFETCH(int, ageSeconds);
    QFETCH(bool, rings);
    ScopedClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()));
    connectTransport();

    peerSends(u"callCancel"_s, kPeer, {{u"sessionId"_s, u"s-late"_s}});
    QVERIFY(m_f->settle());
    clock.advance(ageSeconds * 1000);
    inviteFrom(kPeer, u"s-late"_s);
    QVERIFY(m_f->settle());
    QCOMPARE(m_f->calls->currentSession().has_value(), rings);
    if (rings) return;
    QCOMPARE(m_f->tones.tones, QStringList{});
    QCOMPARE(sentData(u"callRinging"_s).size(), 0);
    // Forgotten once used: the same call found in the history rings.
    QVERIFY(m_f->calls->createSessionFromPendingCall({.calleeId = kMe, .callerId = kPeer, .sessionId = u"s-late"_s}));
}

// A stored invitation rings without callRinging; it is refused while any
// session exists, and when its session was cancelled.
void TestCallIncoming::aStoredInvitationRingsWithoutReply()
{
    connectTransport();
    const CallStateProvider::PendingCall stored{.callType = CallType::video,
                                                .calleeId = kMe,
                                                .callerId = kPeer,
                                                .callerName = u"  "_s,
                                                .roomId = u"call_sc_u1001_u2002"_s,
                                                .sessionId = u"s-stored"_s};
    QVERIFY(m_f->calls->createSessionFromPendingCall(stored));
    QCOMPARE(m_f->calls->currentSession()->callerName, u"Unknown"_s);
    QCOMPARE(m_f->calls->currentSession()->state, CallState::ringing);
    QCOMPARE(m_f->tones.tones, QStringList{u"ring"_s});
    QCOMPARE(m_f->windowRaises, 1);

    auto another = stored;
    another.sessionId = u"s-stored-2"_s;
    QVERIFY(!m_f->calls->createSessionFromPendingCall(another));
    QCOMPARE(m_f->calls->currentSession()->sessionId, u"s-stored"_s);
    QVERIFY(m_f->settle());
    QCOMPARE(sentData(u"callRinging"_s).size(), 0);

    peerSends(u"callCancel"_s, kPeer, {{u"sessionId"_s, u"s-stored"_s}});
    QTRY_COMPARE(m_f->calls->currentSession(), std::nullopt);
    QVERIFY(!m_f->calls->createSessionFromPendingCall(stored));
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
}

// The invitation of the ringing session again, now with a "conf_" room:
// the session becomes a conference, without a second ring or reply.
void TestCallIncoming::aRepeatWithAConferenceRoomMakesAConference()
{
    connectTransport();
    // The stored invitation is the first the signalling sees of the session,
    // so its invitation over the socket reaches the call state as a repeat.
    QVERIFY(m_f->calls->createSessionFromPendingCall({.calleeId = kMe, .callerId = kPeer, .sessionId = u"s-up"_s}));
    peerSends(u"callInvite"_s, kPeer, {{u"roomId"_s, u"conf_g7"_s}, {u"sessionId"_s, u"s-up"_s}});
    QVERIFY(m_f->settle());
    QVERIFY(m_f->calls->currentSession()->isConference);
    QCOMPARE(m_f->tones.tones, QStringList{u"ring"_s});
    QCOMPARE(sentData(u"callRinging"_s).size(), 0);
    QVERIFY(m_f->log.contains(u"[CallStateProvider] Duplicate callInvite for same session, ignoring"_s));
}

// During a call any other invitation gets callBusy, and the call goes on;
// a stranger naming the call's own room gets callBusy too, never an answer.
void TestCallIncoming::aThirdCallerIsBusyAndTheCallGoesOn_data()
{
    QTest::addColumn<QString>("roomId");
    QTest::newRow("another room") << u"call_sc_u1001_u3003"_s;
    QTest::newRow("the call's own room") << u"call_"_s + kConversation;
}

void TestCallIncoming::aThirdCallerIsBusyAndTheCallGoesOn()
{
    QFETCH(QString, roomId);
    const CallSession session = m_f->placeCall();
    peerSends(u"callAccept"_s, kPeer, {{u"sessionId"_s, session.sessionId}});
    QTRY_VERIFY(m_f->calls->isInCall());
    // Sorts before the call's own id: were it taken for a collision, the call would give way.
    peerSends(u"callInvite"_s, u"u3003"_s,
              {{u"roomId"_s, roomId}, {u"sessionId"_s, u"0-lucy"_s}, {u"conversationId"_s, u"sc_u1001_u3003"_s}});
    QTRY_COMPARE(sentData(u"callBusy"_s).size(), 1);
    const QJsonObject busy = sentData(u"callBusy"_s).constFirst();
    QCOMPARE(busy.value(u"targetId"_s).toString(), u"u3003"_s);
    QCOMPARE(busy.value(u"sessionId"_s).toString(), u"0-lucy"_s);
    QCOMPARE(busy.value(u"roomId"_s).toString(), roomId);
    QCOMPARE(m_f->calls->currentSession()->sessionId, session.sessionId);
    QVERIFY(m_f->calls->isInCall());
    QVERIFY(!m_engine->steps.contains(u"acceptCall 0-lucy"_s));
}

// u1001 calls u2002 while u2002 calls u1001. The call whose id sorts first
// survives: the winner ignores the other invitation; the loser forgets its
// own call without a signal for it and answers the winner's, also when its
// own start is still making media.
void TestCallIncoming::collisions_data()
{
    QTest::addColumn<bool>("localWins");
    QTest::addColumn<bool>("startStillRunning");
    QTest::newRow("local id sorts first: ignored") << true << false;
    QTest::newRow("local id sorts last: answers") << false << false;
    QTest::newRow("local id sorts last while its start runs") << false << true;
}

void TestCallIncoming::collisions()
{
    QFETCH(bool, localWins);
    QFETCH(bool, startStillRunning);
    m_engine->holdMedia = startStillRunning;
    const std::optional<CallSession> own =
        m_f->calls->beginOutgoingCall(CallType::voice, std::nullopt, kPeer, u"Han Meimei"_s, kConversation);
    QVERIFY(own);
    bool started = false;
    QCoro::connect(m_f->calls->startCall(kConversation, *own), m_f->calls.get(), [&] { started = true; });
    QTRY_VERIFY(m_f->client->transport().isConnected());
    if (!startStillRunning) QTRY_VERIFY(started);
    const QString theirs = localWins ? u"~"_s + own->sessionId : u"0"_s + own->sessionId;

    inviteFrom(kPeer, theirs, {{u"callType"_s, u"voice"_s}});
    QVERIFY(m_f->settle());
    if (localWins) {
        QCOMPARE(m_f->calls->currentSession()->sessionId, own->sessionId);
        QCOMPARE(sentData(u"callAccept"_s).size(), 0);
        QCOMPARE(sentData(u"callBusy"_s).size(), 0);
        QCOMPARE(sentData(u"callRinging"_s).size(), 0);
        return;
    }
    if (startStillRunning) {
        QCOMPARE(m_f->calls->currentSession()->sessionId, theirs);
        QCOMPARE(sentData(u"callAccept"_s).size(), 0);
        m_engine->releaseMedia();
        QTRY_VERIFY(started);
    }
    QTRY_COMPARE(sentData(u"callAccept"_s).size(), 1);
    QCOMPARE(sentData(u"callAccept"_s).constFirst().value(u"sessionId"_s).toString(), theirs);
    QCOMPARE(sentData(u"callAccept"_s).constFirst().value(u"targetId"_s).toString(), kPeer);
    const CallSession current = m_f->calls->currentSession().value();
    QCOMPARE(current.sessionId, theirs);
    QCOMPARE(current.role, CallRole::callee);
    QCOMPARE(current.state, CallState::connected);
    QVERIFY(m_engine->steps.contains(u"abortOutgoingCall "_s + own->sessionId));
    QCOMPARE(m_engine->steps.constLast(), u"media ready"_s);
    QVERIFY(m_engine->steps.contains(u"acceptCall "_s + theirs));
    // Nothing for the abandoned call; its invitation went out only when the
    // start had already sent it.
    for (const QString &type : {u"callCancel"_s, u"callHangup"_s, u"callBusy"_s, u"callReject"_s, u"offer"_s})
        QCOMPARE(sentData(type).size(), 0);
    for (const QJsonObject &invite : sentData(u"callInvite"_s))
        QVERIFY2(!startStillRunning, qPrintable(invite.value(u"sessionId"_s).toString()));
    // The abandoned call is remembered as cancelled: a late invitation for
    // it is dropped, where any other would get callBusy.
    inviteFrom(kPeer, own->sessionId);
    QVERIFY(m_f->settle());
    QCOMPARE(sentData(u"callBusy"_s).size(), 0);
}

// Answering connects signalling, makes media, sends callAccept carrying
// this installation's device id (never the login token) and connects.
void TestCallIncoming::acceptingAnswersWithTheDeviceIdAndConnects()
{
    connectTransport();
    inviteFrom(kPeer, u"s-answer"_s, {{u"callType"_s, u"video"_s}});
    QTRY_VERIFY(m_f->calls->currentSession());
    runTask(m_f->calls->acceptCall());
    QCOMPARE(m_f->tones.tones, (QStringList{u"ring"_s, u"ring stopped"_s}));
    QCOMPARE(m_engine->steps, (QStringList{u"acceptCall s-answer"_s, u"media ready"_s}));
    QCOMPARE(m_f->calls->currentSession()->state, CallState::connected);
    QVERIFY(m_f->calls->isHeartbeatRunning());
    QTRY_COMPARE(sentData(u"callAccept"_s).size(), 1);
    const QJsonObject accept = sentData(u"callAccept"_s).constFirst();
    QCOMPARE(accept.value(u"targetId"_s).toString(), kPeer);
    QCOMPARE(accept.value(u"sessionId"_s).toString(), u"s-answer"_s);
    const QString device = accept.value(u"payload"_s).toObject().value(u"deviceToken"_s).toString();
    QCOMPARE(device, m_f->client->device().getDeviceId());
    QVERIFY(!QJsonDocument(accept).toJson().contains(kToken.toUtf8()));
}

// An answer whose engine step made no media is not a success: the caller
// gets callReject, the call is cleaned up and the engine's error reaches
// the one who answered.
void TestCallIncoming::anAnswerWithoutMediaIsRefused()
{
    connectTransport();
    inviteFrom(kPeer, u"s-nomedia"_s);
    QTRY_VERIFY(m_f->calls->currentSession());
    m_engine->acceptFailure = u"麦克风不可用"_s;
    QString failure;
    try {
        runTask(m_f->calls->acceptCall());
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    QCOMPARE(failure, u"麦克风不可用"_s);
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QVERIFY(!m_f->client->transport().hasActiveCall());
    QTRY_COMPARE(sentData(u"callReject"_s).size(), 1);
    QCOMPARE(sentData(u"callReject"_s).constFirst().value(u"sessionId"_s).toString(), u"s-nomedia"_s);
    QCOMPARE(sentData(u"callAccept"_s).size(), 0);
}

// Refusing: ring stops, end tone, engine rejects, callReject to the caller,
// and the clean-up even when both steps fail.
void TestCallIncoming::refusing_data()
{
    QTest::addColumn<bool>("engineFails");
    QTest::addColumn<bool>("sendFails");
    QTest::newRow("both succeed") << false << false;
    QTest::newRow("engine fails") << true << false;
    QTest::newRow("both fail") << true << true;
}

void TestCallIncoming::refusing()
{
    QFETCH(bool, engineFails);
    QFETCH(bool, sendFails);
    connectTransport();
    inviteFrom(kPeer, u"s-refuse"_s);
    QTRY_VERIFY(m_f->calls->currentSession());
    if (engineFails) m_engine->rejectFailure = u"engine gone"_s;
    if (sendFails) runTask(m_f->facade->disconnect());

    runTask(m_f->calls->rejectCall());
    QCOMPARE(m_f->tones.tones, (QStringList{u"ring"_s, u"ring stopped"_s, u"end"_s}));
    QCOMPARE(m_engine->steps, QStringList{u"rejectCall s-refuse"_s});
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_f->stream.constLast(), std::nullopt);
    QVERIFY(!m_f->client->transport().hasActiveCall());
    QCOMPARE(m_f->log.contains(u"[CallStateProvider] WebRTC rejectCall failed: "_s), engineFails);
    if (sendFails) {
        QVERIFY(m_f->log.contains(u"[CallStateProvider] Failed to send callReject: "_s));
        return;
    }
    QTRY_COMPARE(sentData(u"callReject"_s).size(), 1);
    const QJsonObject reject = sentData(u"callReject"_s).constFirst();
    QCOMPARE(reject.value(u"targetId"_s).toString(), kPeer);
    QCOMPARE(reject.value(u"sessionId"_s).toString(), u"s-refuse"_s);
}

void TestCallIncoming::theCallersCancelEndsARingingCall()
{
    connectTransport();
    inviteFrom(kPeer, u"s-gone"_s);
    QTRY_VERIFY(m_f->calls->currentSession());
    // Another session's cancel changes nothing.
    peerSends(u"callCancel"_s, kPeer, {{u"sessionId"_s, u"s-other"_s}});
    QVERIFY(m_f->settle());
    QCOMPARE(m_f->calls->currentSession()->sessionId, u"s-gone"_s);

    peerSends(u"callCancel"_s, kPeer, {{u"sessionId"_s, u"s-gone"_s}});
    QTRY_COMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_f->tones.tones, (QStringList{u"ring"_s, u"ring stopped"_s, u"end"_s}));
    QVERIFY(m_engine->steps.contains(u"endCall"_s));
    QCOMPARE(sentData(u"callHangup"_s).size(), 0);
}

// callBusy "acceptedOnOtherDevice" ends even a connected call, from the
// user's own devices or for the call's own session; another user's for
// another session changes nothing.
void TestCallIncoming::acceptedOnOtherDevice_data()
{
    QTest::addColumn<QString>("senderId");
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("ends");
    QTest::newRow("own device, ringing") << kMe << u"s-dev"_s << false << true;
    QTest::newRow("own device, connected") << kMe << u"s-dev"_s << true << true;
    QTest::newRow("own device, no session id") << kMe << QString() << false << true;
    QTest::newRow("forged by another user") << u"u3003"_s << u"s-elsewhere"_s << false << false;
    QTest::newRow("forged, no session id") << u"u3003"_s << QString() << true << false;
}

void TestCallIncoming::acceptedOnOtherDevice()
{
    QFETCH(QString, senderId);
    QFETCH(QString, sessionId);
    QFETCH(bool, connected);
    QFETCH(bool, ends);
    connectTransport();
    inviteFrom(kPeer, u"s-dev"_s);
    QTRY_VERIFY(m_f->calls->currentSession());
    if (connected) runTask(m_f->calls->acceptCall());

    QJsonObject data{{u"payload"_s, QJsonObject{{u"reason"_s, u"acceptedOnOtherDevice"_s}}}};
    if (!sessionId.isEmpty()) data.insert(u"sessionId"_s, sessionId);
    peerSends(u"callBusy"_s, senderId, data);
    QVERIFY(m_f->settle());
    if (!ends) {
        QVERIFY(m_f->calls->currentSession());
        QCOMPARE(m_f->calls->currentSession()->state, connected ? CallState::connected : CallState::ringing);
        QVERIFY(!m_f->tones.tones.contains(u"end"_s));
        return;
    }
    QTRY_COMPARE(m_f->calls->currentSession(), std::nullopt);
    QVERIFY(m_f->tones.tones.contains(u"end"_s));
    QVERIFY(m_engine->steps.contains(u"endCall"_s));
    QCOMPARE(sentData(u"callHangup"_s).size(), 0);
}

// u1001 rings on this device and answers on a second one: the server tells
// this device, which stops ringing and ends its session without a signal.
void TestCallIncoming::anAnswerOnAnotherDeviceStopsTheRinging()
{
    connectTransport();
    inviteFrom(kPeer, u"s-two"_s);
    QTRY_VERIFY(m_f->calls->currentSession());
    CallClient laptop(kMe, kToken);
    QVERIFY(laptop.signIn(m_f->server.server, CallClient::Hearing::nothing));
    runTask(laptop.signaling().connect(kToken));

    runTask(laptop.signaling().sendCallAccept(u"sc_u1001_u2002"_s, laptop.device().getDeviceId(),
                                              u"call_sc_u1001_u2002"_s, u"s-two"_s, kPeer));
    QTRY_COMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_f->tones.tones, (QStringList{u"ring"_s, u"ring stopped"_s, u"end"_s}));
    QVERIFY(m_engine->steps.contains(u"endCall"_s));
    QVERIFY(m_f->settle());
    QCOMPARE(sentData(u"callHangup"_s).size(), 0);
    QCOMPARE(sentData(u"callReject"_s).size(), 0);
}

BREVANT_TEST_GUILESS_MAIN(TestCallIncoming)
#include "tst_call_incoming.moc"
