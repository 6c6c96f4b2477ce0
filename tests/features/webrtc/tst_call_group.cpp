#include "caller_call_fixture.h"
#include "core/api/active_call_info.h"
#include "core/services/communication_service.h"
#include "core/services/unified_message_router.h"
#include "core/utils/error_text.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/signaling_service.h"
#include "recording_call_engine.h"
#include "run_task.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Group calls in the call state of u1001, over its real transport and the
// fake server's relay, with an engine that only records what it is asked
// (createConference, joinConference, leaveConference). The other members
// have no socket unless a test gives them one: what u1001 sends shows in the
// relay's records, and their signals are written to u1001's socket by the
// server as the relay would.
class TestCallGroup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startingInvitesAtMostEight_data();
    void startingInvitesAtMostEight();
    void startingOverASessionDoesNothing();
    void aFailedRoomReachesTheCallerAndClearsTheInCallFlag();
    void theHostsEndHangsUpEveryMemberAndInviteeOnce();
    void aMembersEndSendsNothingAndLeaves();
    void hangupsInAGroupCall_data();
    void hangupsInAGroupCall();
    void aConferenceHangupWithoutACallAnnouncesItsConversation_data();
    void aConferenceHangupWithoutACallAnnouncesItsConversation();
    void acceptingJoinsAfterTheDenialWait();
    void anAcceptanceDeniedByAnotherDeviceNeverJoins();
    void aHostHangupDuringTheDenialWaitNeverJoins();
    void joiningARunningCall();
    void anEndDuringTheJoinFailsIt_data();
    void anEndDuringTheJoinFailsIt();
    void aFailedJoinCleansUpAndRethrows();
    void mediaStates_data();
    void mediaStates();
    void membersComeAndGo();

private:
    struct Outcome
    {
        bool done = false;
        std::optional<QString> error;
    };
    // Runs `task` on, noting when it ends and what it threw.
    static std::shared_ptr<Outcome> startTask(QCoro::Task<> task);
    static QCoro::Task<> followTask(QCoro::Task<> task, std::shared_ptr<Outcome> outcome);

    void connectTransport();
    // A call signal from `senderId` to u1001 with the data `data`.
    void memberSends(const QString &type, const QString &senderId, QJsonObject data);
    // The data of the frames of `type` u1001 sent.
    QList<QJsonObject> sentData(const QString &type) const;
    QStringList sentTargets(const QString &type) const;
    static QList<UserModel> members(int count);
    // u1001 hosts a group call in kGroup with the given members invited.
    void hostCall(int invited);
    // A group invitation from kHost to u1001, ringing.
    void invitedByHost();

    static inline const QString kMe = CallerCallFixture::kCaller;
    static inline const QString kHost = u"u7007"_s;
    static inline const QString kGroup = u"g_team"_s;
    static inline const QString kRoom = u"conf_g_team"_s;
    static inline const QString kToken = u"token-group-77aa"_s;

    static inline const CallTimings kQuickTimings{.heartbeatInterval = 300ms, .conferenceDenialWait = 1000ms};

    std::unique_ptr<CallerCallFixture> m_f;
    RecordingCallEngine *m_engine = nullptr;
    std::unique_ptr<QSignalSpy> m_ended;
};

void TestCallGroup::init()
{
    auto engine = std::make_unique<RecordingCallEngine>();
    m_engine = engine.get();
    m_f = std::make_unique<CallerCallFixture>(kToken, std::move(engine));
    QVERIFY(m_f->start(kQuickTimings));
    m_ended = std::make_unique<QSignalSpy>(m_f->calls.get(), &CallStateProvider::conferenceEndedStream);
}

void TestCallGroup::cleanup()
{
    m_ended.reset();
    m_f.reset();
    m_engine = nullptr;
}

std::shared_ptr<TestCallGroup::Outcome> TestCallGroup::startTask(QCoro::Task<> task)
{
    auto outcome = std::make_shared<Outcome>();
    followTask(std::move(task), outcome);
    return outcome;
}

QCoro::Task<> TestCallGroup::followTask(QCoro::Task<> task, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = errorText(std::current_exception());
    }
    outcome->done = true;
}

void TestCallGroup::connectTransport()
{
    runTask(m_f->client->transport().connect(kToken, kMe));
    QVERIFY(m_f->client->transport().isConnected());
}

void TestCallGroup::memberSends(const QString &type, const QString &senderId, QJsonObject data)
{
    data.insert(u"senderId"_s, senderId);
    QCOMPARE(m_f->server.endpoint.sendFrameToUser(kMe, QJsonObject{{u"type"_s, type}, {u"data"_s, data}}), 1);
}

QList<QJsonObject> TestCallGroup::sentData(const QString &type) const
{
    QList<QJsonObject> data;
    for (const FakeCallRelayRecord &record : m_f->server.relay.records(type))
        if (record.senderId == kMe) data.append(record.frame.value(u"data"_s).toObject());
    return data;
}

QStringList TestCallGroup::sentTargets(const QString &type) const
{
    QStringList targets;
    for (const QJsonObject &data : sentData(type))
        targets.append(data.value(u"targetId"_s).toString());
    return targets;
}

QList<UserModel> TestCallGroup::members(int count)
{
    QList<UserModel> users;
    for (int i = 1; i <= count; ++i)
        users.append(UserModel{.objectId = u"m%1"_s.arg(i), .nickname = u"Member %1"_s.arg(i)});
    return users;
}

void TestCallGroup::hostCall(int invited)
{
    runTask(m_f->calls->startGroupCall(CallType::video, kGroup, members(invited)));
    QVERIFY(m_f->calls->currentSession());
    QVERIFY(m_f->settle());
}

void TestCallGroup::invitedByHost()
{
    connectTransport();
    memberSends(
        u"callInvite"_s, kHost,
        {{u"roomId"_s, kRoom},
         {u"sessionId"_s, u"s-group"_s},
         {u"targetId"_s, kMe},
         {u"conversationId"_s, kGroup},
         {u"payload"_s,
          QJsonObject{{u"callType"_s, u"video"_s}, {u"callerName"_s, u"Host Wang"_s}, {u"isConference"_s, true}}}});
    QTRY_VERIFY(m_f->calls->currentSession());
    QCOMPARE(m_f->calls->currentSession()->state, CallState::ringing);
}

// The host invites at most eight members (nine people with the host), in
// the order picked, with a warning when it cuts; it hears no ring-back and
// is neither raised nor kept awake, nor does it beat, even once connected.
void TestCallGroup::startingInvitesAtMostEight_data()
{
    QTest::addColumn<int>("picked");
    QTest::addColumn<int>("invited");
    QTest::addColumn<bool>("warned");
    QTest::newRow("12 picked: the first 8 and a warning") << 12 << 8 << true;
    QTest::newRow("8 picked: all, no warning") << 8 << 8 << false;
    QTest::newRow("1 picked") << 1 << 1 << false;
}

void TestCallGroup::startingInvitesAtMostEight()
{
    QFETCH(int, picked);
    QFETCH(int, invited);
    QFETCH(bool, warned);
    runTask(m_f->calls->startGroupCall(CallType::video, kGroup, members(picked)));
    QVERIFY(m_f->settle());

    QCOMPARE(m_engine->steps, QStringList{u"createConference "_s + kGroup});
    const CallSession session = m_f->calls->currentSession().value();
    QCOMPARE(session.role, CallRole::host);
    QCOMPARE(session.state, CallState::connected);
    QVERIFY(session.isConference);
    QCOMPARE(m_f->calls->currentRoom()->roomId, kRoom);
    QCOMPARE(m_f->calls->currentRoom()->hostId, kMe);
    QVERIFY(m_f->client->transport().hasActiveCall());

    QStringList expected;
    for (const UserModel &member : members(invited))
        expected.append(member.objectId);
    QCOMPARE(sentTargets(u"callInvite"_s), expected);
    QCOMPARE(m_f->calls->invitedUserIds(), expected);
    const QJsonObject first = sentData(u"callInvite"_s).constFirst();
    QCOMPARE(first.value(u"roomId"_s).toString(), kRoom);
    QCOMPARE(first.value(u"sessionId"_s).toString(), session.sessionId);
    QCOMPARE(first.value(u"conversationId"_s).toString(), kGroup);
    const QJsonObject payload = first.value(u"payload"_s).toObject();
    QCOMPARE(payload.value(u"isConference"_s), QJsonValue(true));
    QCOMPARE(payload.value(u"callerName"_s).toString(), u"Li Lei"_s);
    QCOMPARE(payload.value(u"calleeName"_s).toString(), u"Member 1"_s);
    QCOMPARE(payload.value(u"callerAvatar"_s).toString(), u"/avatars/u1001.png"_s);
    QCOMPARE(m_f->log.contains(u"[CallStateProvider] 群组通话最多 9 人（含主持人），已截断邀请列表 12 → 8"_s), warned);

    m_engine->reportConnection(CallState::connected);
    QCOMPARE(m_f->tones.tones, QStringList{});
    QCOMPARE(m_f->windowRaises, 0);
    QVERIFY(!m_f->calls->isHeartbeatRunning());
    QVERIFY(m_f->settle());
    QCOMPARE(sentData(u"callHeartbeat"_s).size(), 0);
}

// One call at a time: a start over a ringing invitation would leave it
// unanswered and ringing.
void TestCallGroup::startingOverASessionDoesNothing()
{
    invitedByHost();
    runTask(m_f->calls->startGroupCall(CallType::voice, u"g_other"_s, members(3)));
    QCOMPARE(m_f->calls->currentSession()->sessionId, u"s-group"_s);
    QCOMPARE(m_engine->steps, QStringList{});
    QVERIFY(m_f->log.contains(u"startGroupCall ignored: already have a session (s-group)"_s));
    QVERIFY(m_f->settle());
    QCOMPARE(sentData(u"callInvite"_s).size(), 0);
}

void TestCallGroup::aFailedRoomReachesTheCallerAndClearsTheInCallFlag()
{
    m_engine->conferenceFailure = u"房间已满"_s;
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(m_f->calls->startGroupCall(CallType::video, kGroup, members(2))));
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QVERIFY(!m_f->client->transport().hasActiveCall());
    QVERIFY(m_f->settle());
    QCOMPARE(sentData(u"callInvite"_s).size(), 0);
}

// The host's end: one callHangup per member and invitee (members first),
// one to a member who was also invited, none to itself; then the room is
// left and the end announced without a conversation.
void TestCallGroup::theHostsEndHangsUpEveryMemberAndInviteeOnce()
{
    hostCall(3);
    m_engine->addParticipant(u"m2"_s, u"Member 2"_s);
    m_engine->addParticipant(u"m9"_s, u"Member 9"_s);
    m_engine->addParticipant(kMe, u"Li Lei"_s);
    QCOMPARE(m_f->calls->participants().size(), 3);

    runTask(m_f->calls->endCall());
    QVERIFY(m_f->settle());
    QCOMPARE(sentTargets(u"callHangup"_s), (QStringList{u"m2"_s, u"m9"_s, u"m1"_s, u"m3"_s}));
    QCOMPARE(sentData(u"callHangup"_s).constFirst().value(u"roomId"_s).toString(), kRoom);
    QCOMPARE(m_engine->steps.constLast(), u"leaveConference"_s);
    QCOMPARE(m_f->tones.tones, QStringList{u"end"_s});
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_f->calls->participants().size(), 0);
    QCOMPARE(m_f->stream.constLast(), std::nullopt);
    QCOMPARE(m_ended->size(), 1);
    QCOMPARE(m_ended->constFirst().constFirst().toString(), QString());
    QVERIFY(!m_f->client->transport().hasActiveCall());
}

void TestCallGroup::aMembersEndSendsNothingAndLeaves()
{
    connectTransport();
    runTask(m_f->calls->joinActiveConference(
        ActiveCallInfo{.sessionId = u"s-run"_s, .roomId = kRoom, .callerUserId = kHost, .conversationId = kGroup}));
    m_engine->addParticipant(kHost, u"Host Wang"_s);
    runTask(m_f->calls->endCall());
    QVERIFY(m_f->settle());
    QCOMPARE(sentData(u"callHangup"_s).size(), 0);
    QCOMPARE(m_engine->steps.constLast(), u"leaveConference"_s);
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_ended->size(), 0);
}

// A member's hangup takes only that member away; the host's ends the call
// with the end tone, leaves the room and announces "".
void TestCallGroup::hangupsInAGroupCall_data()
{
    QTest::addColumn<QString>("senderId");
    QTest::addColumn<bool>("ends");
    QTest::newRow("a member") << u"m1"_s << false;
    QTest::newRow("the host") << kHost << true;
}

void TestCallGroup::hangupsInAGroupCall()
{
    QFETCH(QString, senderId);
    QFETCH(bool, ends);
    connectTransport();
    runTask(m_f->calls->joinActiveConference(ActiveCallInfo{.sessionId = u"s-run"_s,
                                                            .roomId = kRoom,
                                                            .callerUserId = kHost,
                                                            .callerName = u"Host Wang"_s,
                                                            .conversationId = kGroup}));
    m_engine->addParticipant(kHost, u"Host Wang"_s);
    m_engine->addParticipant(u"m1"_s, u"Member 1"_s);
    m_engine->addParticipant(u"m2"_s, u"Member 2"_s);

    memberSends(u"callHangup"_s, senderId,
                {{u"roomId"_s, kRoom}, {u"sessionId"_s, u"another-session"_s}, {u"conversationId"_s, kGroup}});
    if (ends) {
        QTRY_COMPARE(m_f->calls->currentSession(), std::nullopt);
        QCOMPARE(m_f->tones.tones, QStringList{u"end"_s});
        QVERIFY(m_engine->steps.contains(u"leaveConference"_s));
        QCOMPARE(m_ended->size(), 1);
        QCOMPARE(m_ended->constFirst().constFirst().toString(), QString());
        QVERIFY(!m_f->calls->isHeartbeatRunning());
        return;
    }
    QTRY_COMPARE(m_f->calls->participants().size(), 2);
    QCOMPARE(m_f->calls->participants().constFirst().id, kHost);
    QCOMPARE(m_f->calls->participants().constLast().id, u"m2"_s);
    QCOMPARE(m_f->calls->currentSession()->state, CallState::connected);
    QVERIFY(!m_engine->steps.contains(u"leaveConference"_s));
    QCOMPARE(m_ended->size(), 0);
}

void TestCallGroup::aConferenceHangupWithoutACallAnnouncesItsConversation_data()
{
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("a conference of a conversation") << kRoom << kGroup << QStringList{kGroup};
    QTest::newRow("no conversation: nothing") << kRoom << QString() << QStringList{};
    QTest::newRow("a one-to-one room: nothing") << u"call_x"_s << kGroup << QStringList{};
}

void TestCallGroup::aConferenceHangupWithoutACallAnnouncesItsConversation()
{
    QFETCH(QString, roomId);
    QFETCH(QString, conversationId);
    QFETCH(QStringList, announced);
    connectTransport();
    QJsonObject data{{u"roomId"_s, roomId}, {u"sessionId"_s, u"s-gone"_s}};
    if (!conversationId.isEmpty()) data.insert(u"conversationId"_s, conversationId);
    memberSends(u"callHangup"_s, kHost, data);
    QVERIFY(m_f->settle());
    QStringList heard;
    for (const QList<QVariant> &arguments : std::as_const(*m_ended))
        heard.append(arguments.constFirst().toString());
    QCOMPARE(heard, announced);
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
}

// An invitee's acceptance sends callAccept with the device id, waits out
// the second for another device, joins the inviter's room and connects:
// raised, kept awake, beating, and asking for the members' media states.
void TestCallGroup::acceptingJoinsAfterTheDenialWait()
{
    invitedByHost();
    QElapsedTimer clock;
    clock.start();
    runTask(m_f->calls->acceptCall());
    QVERIFY(clock.elapsed() >= 900);
    QCOMPARE(m_engine->steps, QStringList{u"joinConference "_s + kRoom + u" s-group"_s});
    const CallSession session = m_f->calls->currentSession().value();
    QCOMPARE(session.state, CallState::connected);
    QCOMPARE(session.role, CallRole::participant);
    QCOMPARE(m_f->calls->currentRoom()->hostId, kHost);
    QVERIFY(m_f->calls->isHeartbeatRunning());
    QCOMPARE(m_f->windowRaises, 2); // the invitation, the connection
    QVERIFY(m_f->settle());
    const QList<QJsonObject> accepts = sentData(u"callAccept"_s);
    QCOMPARE(accepts.size(), 1);
    QCOMPARE(accepts.constFirst().value(u"targetId"_s).toString(), kHost);
    QCOMPARE(accepts.constFirst().value(u"payload"_s).toObject().value(u"deviceToken"_s).toString(),
             m_f->client->device().getDeviceId());
    QVERIFY(!QJsonDocument(accepts.constFirst()).toJson().contains(kToken.toUtf8()));
    const QList<QJsonObject> syncs = sentData(u"mediaStateSync"_s);
    QCOMPARE(syncs.size(), 1);
    QCOMPARE(syncs.constFirst().value(u"roomId"_s).toString(), kRoom);
    QCOMPARE(m_f->tones.tones, (QStringList{u"ring"_s, u"ring stopped"_s}));
}

// Two devices of u1001 over the fake server: the desktop accepts, and the
// laptop's acceptance within the second withdraws the invitation here (the
// server's callCancel): the desktop never joins.
void TestCallGroup::anAcceptanceDeniedByAnotherDeviceNeverJoins()
{
    invitedByHost();
    const auto accepting = startTask(m_f->calls->acceptCall());
    QTRY_COMPARE(sentData(u"callAccept"_s).size(), 1);
    // The laptop's socket opens only now: every transport of this process
    // feeds the one router, so the withdrawal the server sends the laptop
    // for the desktop's acceptance would reach the desktop too.
    CallClient laptop(kMe, kToken);
    QVERIFY(laptop.signIn(m_f->server.server, CallClient::Hearing::nothing));
    runTask(laptop.signaling().connect(kToken));
    QVERIFY(!accepting->done);
    runTask(laptop.signaling().sendCallAccept(kGroup, laptop.device().getDeviceId(), kRoom, u"s-group"_s, kHost));
    QTRY_VERIFY(accepting->done);
    QCOMPARE(accepting->error, std::nullopt);
    QCOMPARE(m_f->server.relay.serverFrames().constLast().value(u"type"_s).toString(), u"callCancel"_s);
    QVERIFY(!m_engine->steps.join(u' ').contains(u"joinConference"_s));
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QVERIFY(!m_f->calls->isHeartbeatRunning());
}

// Every clean-up answers the wait as denied: a session that ends while
// waiting never joins.
void TestCallGroup::aHostHangupDuringTheDenialWaitNeverJoins()
{
    invitedByHost();
    const auto accepting = startTask(m_f->calls->acceptCall());
    QTRY_COMPARE(sentData(u"callAccept"_s).size(), 1);
    memberSends(u"callHangup"_s, kHost, {{u"roomId"_s, kRoom}, {u"sessionId"_s, u"s-group"_s}});
    QTRY_VERIFY(accepting->done);
    QVERIFY(!m_engine->steps.join(u' ').contains(u"joinConference"_s));
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
}

void TestCallGroup::joiningARunningCall()
{
    runTask(m_f->calls->joinActiveConference(ActiveCallInfo{.sessionId = u"s-run"_s,
                                                            .roomId = kRoom,
                                                            .callerUserId = kHost,
                                                            .callerName = u"Host Wang"_s,
                                                            .callerAvatar = u"/avatars/host.png"_s,
                                                            .callType = u"voice"_s,
                                                            .conversationId = kGroup}));
    // Signalling was connected for the join.
    QVERIFY(m_f->client->transport().isConnected());
    QCOMPARE(m_engine->steps, QStringList{u"joinConference "_s + kRoom + u" s-run"_s});
    const CallSession session = m_f->calls->currentSession().value();
    QCOMPARE(session.callerId, kHost);
    QCOMPARE(session.callerName, u"Host Wang"_s);
    QCOMPARE(session.callerAvatar, u"/avatars/u1001.png"_s);
    QCOMPARE(session.callType, CallType::voice);
    QCOMPARE(session.state, CallState::connected);
    QCOMPARE(m_f->calls->currentRoom()->hostId, kHost);
    QVERIFY(m_f->calls->isHeartbeatRunning());
    QVERIFY(m_f->settle());
    QCOMPARE(sentData(u"mediaStateSync"_s).size(), 1);

    // One session at a time: a second join does nothing.
    runTask(m_f->calls->joinActiveConference(
        ActiveCallInfo{.sessionId = u"s-other"_s, .roomId = u"conf_g_other"_s, .conversationId = u"g_other"_s}));
    QCOMPARE(m_engine->steps.size(), 1);
    QCOMPARE(m_f->calls->currentSession()->sessionId, u"s-run"_s);
}

// The call ends while the engine joins (its conversation's end, or an end
// given without a conversation): the room is left again and the join fails
// with "通话已结束". The end of another conversation's call does not count.
void TestCallGroup::anEndDuringTheJoinFailsIt_data()
{
    QTest::addColumn<QString>("hangupConversation");
    QTest::addColumn<bool>("sessionEarly");
    QTest::addColumn<bool>("fails");
    QTest::newRow("its conversation announced") << kGroup << false << true;
    QTest::newRow("\"\" announced (the host ended the joined session)") << kGroup << true << true;
    QTest::newRow("another conversation announced") << u"g_other"_s << false << false;
}

void TestCallGroup::anEndDuringTheJoinFailsIt()
{
    QFETCH(QString, hangupConversation);
    QFETCH(bool, sessionEarly);
    QFETCH(bool, fails);
    connectTransport();
    m_engine->holdJoin = true;
    m_engine->reportJoinEarly = sessionEarly;
    const auto joining = startTask(m_f->calls->joinActiveConference(
        ActiveCallInfo{.sessionId = u"s-run"_s, .roomId = kRoom, .callerUserId = kHost, .conversationId = kGroup}));
    QTRY_COMPARE(m_engine->steps.size(), 1);
    memberSends(u"callHangup"_s, kHost,
                {{u"roomId"_s, u"conf_"_s + hangupConversation},
                 {u"sessionId"_s, u"s-run"_s},
                 {u"conversationId"_s, hangupConversation}});
    QTRY_COMPARE(m_ended->size(), 1);
    m_engine->releaseMedia();
    QTRY_VERIFY(joining->done);
    if (!fails) {
        QCOMPARE(joining->error, std::nullopt);
        QCOMPARE(m_f->calls->currentSession()->state, CallState::connected);
        return;
    }
    QCOMPARE(joining->error, u"通话已结束"_s);
    QCOMPARE(m_engine->steps.constLast(), u"leaveConference"_s);
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_f->calls->currentRoom(), std::nullopt);
    QVERIFY(!m_f->calls->isHeartbeatRunning());
    QVERIFY(!m_f->client->transport().hasActiveCall());
}

void TestCallGroup::aFailedJoinCleansUpAndRethrows()
{
    connectTransport();
    m_engine->conferenceFailure = u"no conferenceJoined within 10000 ms"_s;
    const auto joining = startTask(m_f->calls->joinActiveConference(
        ActiveCallInfo{.sessionId = u"s-run"_s, .roomId = kRoom, .callerUserId = kHost, .conversationId = kGroup}));
    QTRY_VERIFY(joining->done);
    QVERIFY(joining->error.value_or(QString()).contains(u"no conferenceJoined within 10000 ms"_s));
    QVERIFY(m_f->log.contains(u"[CallStateProvider] joinConference failed: "_s));
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_f->calls->currentRoom(), std::nullopt);
    QVERIFY(!m_f->client->transport().hasActiveCall());
}

// Media states of the other members reach the engine's participants; the
// local user's own change is not taken back from the server; a snapshot in
// either shape is applied entry by entry (other kinds skipped), an empty one
// only logged.
void TestCallGroup::mediaStates_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("senderId");
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QStringList>("expected"); // "<id> <muted> <cameraOff>" of the engine's participants
    QTest::newRow("a member's change") << u"mediaState"_s << u"m1"_s
                                       << QJsonObject{{u"isMuted"_s, true}, {u"isCameraOff"_s, false}}
                                       << QStringList{u"m1 1 0"_s};
    QTest::newRow("the local user's own change")
        << u"mediaState"_s << kMe << QJsonObject{{u"isMuted"_s, true}, {u"isCameraOff"_s, true}} << QStringList{};
    const QJsonObject states{{u"m1"_s, QJsonObject{{u"isMuted"_s, true}}},
                             {u"m2"_s, QJsonObject{{u"isCameraOff"_s, true}}},
                             {u"m3"_s, u"broken"_s}};
    QTest::newRow("snapshot {states}") << u"mediaStateSnapshot"_s << u"server"_s << QJsonObject{{u"states"_s, states}}
                                       << QStringList{u"m1 1 0"_s, u"m2 0 1"_s};
    QTest::newRow("snapshot as the map") << u"mediaStateSnapshot"_s << u"server"_s << states
                                         << QStringList{u"m1 1 0"_s, u"m2 0 1"_s};
    QTest::newRow("an empty snapshot") << u"mediaStateSnapshot"_s << u"server"_s
                                       << QJsonObject{{u"states"_s, QJsonObject()}} << QStringList{};
}

void TestCallGroup::mediaStates()
{
    QFETCH(QString, type);
    QFETCH(QString, senderId);
    QFETCH(QJsonObject, payload);
    QFETCH(QStringList, expected);
    connectTransport();
    runTask(m_f->calls->joinActiveConference(
        ActiveCallInfo{.sessionId = u"s-run"_s, .roomId = kRoom, .callerUserId = kHost, .conversationId = kGroup}));
    const SignalMessage message = SignalMessage::fromJson(
        QJsonObject{{u"type"_s, type}, {u"senderId"_s, senderId}, {u"roomId"_s, kRoom}, {u"payload"_s, payload}});
    QVERIFY(m_f->settle());
    QSignalSpy changes(m_f->calls.get(), &CallStateProvider::changed);
    // The mediaState travels over the socket; the snapshot is handed to the
    // signalling as the router publishes a signal.
    if (type == u"mediaState"_s)
        memberSends(type, senderId, {{u"roomId"_s, kRoom}, {u"payload"_s, payload}});
    else
        emit m_f->facade->router().onSignalMessage(message);
    QVERIFY(m_f->settle());
    QStringList states;
    for (const Participant &participant : m_engine->participants())
        states.append(
            u"%1 %2 %3"_s.arg(participant.id).arg(int(participant.isMuted)).arg(int(participant.isCameraOff)));
    QCOMPARE(states, expected);
    QStringList provided;
    for (const Participant &participant : m_f->calls->participants())
        provided.append(participant.id);
    QCOMPARE(provided.size(), expected.size());
    // Nothing changed, nobody is told (the own change, the empty snapshot).
    QCOMPARE(changes.isEmpty(), expected.isEmpty());
}

// Members as the engine and the conferenceJoin signal report them: kept in
// place when reported again, removed with their media.
void TestCallGroup::membersComeAndGo()
{
    connectTransport();
    memberSends(u"conferenceJoin"_s, u"m5"_s,
                {{u"roomId"_s, kRoom}, {u"payload"_s, QJsonObject{{u"userName"_s, u"Five"_s}}}});
    QVERIFY(m_f->settle());
    QCOMPARE(m_f->calls->participants().size(), 0); // no group call: nobody to add

    runTask(m_f->calls->joinActiveConference(
        ActiveCallInfo{.sessionId = u"s-run"_s, .roomId = kRoom, .callerUserId = kHost, .conversationId = kGroup}));
    m_engine->addParticipant(u"m1"_s, u"Member 1"_s);
    memberSends(u"conferenceJoin"_s, u"m5"_s,
                {{u"roomId"_s, kRoom}, {u"payload"_s, QJsonObject{{u"userName"_s, u"Five"_s}}}});
    memberSends(u"conferenceJoin"_s, u"m6"_s, {{u"roomId"_s, kRoom}});
    QTRY_COMPARE(m_f->calls->participants().size(), 3);
    QCOMPARE(m_f->calls->participants().at(1).name, u"Five"_s);
    QCOMPARE(m_f->calls->participants().at(2).name, u"Unknown"_s);
    m_engine->addParticipant(u"m1"_s, u"Member One"_s);
    QCOMPARE(m_f->calls->participants().constFirst().name, u"Member One"_s);
    m_engine->removeParticipant(u"m1"_s);
    QCOMPARE(m_f->calls->participants().size(), 2);
    QCOMPARE(m_f->calls->participants().constFirst().id, u"m5"_s);
}

BREVANT_TEST_GUILESS_MAIN(TestCallGroup)
#include "tst_call_group.moc"
