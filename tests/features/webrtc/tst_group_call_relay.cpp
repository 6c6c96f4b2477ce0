#include "call_relay_fixture.h"
#include "conference_session.h"
#include "core/api/active_call_info.h"
#include "core/services/unified_message_router.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_chat_model.h"
#include "features/webrtc/sfu_signaling_service.h"
#include "features/webrtc/signaling_service.h"
#include "run_task.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The fake server's side of a group call: the relay on the main socket
// following the rooms of the conference endpoint (the forwarding unit).
// Three signed-in users, u1001 (host, "Alice"), u2002 ("Bob") and u3003
// ("Carol"), with their main sockets open and conference clients of their own.
class TestGroupCallRelay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theHostsRoomIsTheConversationsActiveCallUntilItsEnd_data();
    void theHostsRoomIsTheConversationsActiveCallUntilItsEnd();
    void aJoinIsAnnouncedOnTheMainSocketOfTheOthers();
    void mediaStatesReachTheRoomAndAnswerASync();

private:
    struct Member
    {
        std::unique_ptr<CallClient> client;
        std::unique_ptr<SfuSignalingService> unit;
        QStringList unitCalls;
    };
    // Opens the member's conference socket for kGroup and creates (host) or joins the room.
    void enter(Member &member, const QString &name, bool asHost);
    std::optional<ActiveCallInfo> activeCall() const;
    // The frames of `type` the server wrote to `userId` on the main socket.
    QList<QJsonObject> heardBy(const QString &userId, const QString &type) const;

    static inline const QString kGroup = u"g1"_s;
    static inline const QString kRoom = u"conf_g1"_s;

    std::unique_ptr<ConferenceSession> m_conference;
    std::unique_ptr<FakeChatModel> m_chat;
    std::unique_ptr<FakeCallRelay> m_relay;
    Member m_host;
    Member m_bob;
    Member m_carol;
    // What the main sockets brought in: {"type", "message"} of every frame.
    QList<QJsonObject> m_heard;
};

void TestGroupCallRelay::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(u"u0000"_s, u"token-nobody"_s));
    m_chat = std::make_unique<FakeChatModel>();
    m_relay = std::make_unique<FakeCallRelay>(m_conference->session.endpoint, *m_chat);
    m_relay->followConferences(m_conference->endpoint);
    const QList<std::pair<Member *, QString>> members{
        {&m_host, u"u1001"_s}, {&m_bob, u"u2002"_s}, {&m_carol, u"u3003"_s}};
    for (const auto &[member, userId] : members) {
        member->client = std::make_unique<CallClient>(userId, u"token-"_s + userId);
        QVERIFY(member->client->signIn(m_conference->session.server, CallClient::Hearing::nothing));
        runTask(member->client->signaling().connect(member->client->token()));
        QVERIFY(member->client->transport().isConnected());
    }
    m_heard.clear();
    // Every transport of the process feeds the one router.
    connect(&UnifiedMessageRouter::instance(), &UnifiedMessageRouter::onMessageReceived, this,
            [this](const QJsonObject &event) { m_heard.append(event.value(u"message"_s).toObject()); });
}

void TestGroupCallRelay::cleanup()
{
    disconnect(&UnifiedMessageRouter::instance(), nullptr, this, nullptr);
    for (Member *member : {&m_host, &m_bob, &m_carol}) {
        member->unit.reset();
        member->client.reset();
        member->unitCalls.clear();
    }
    m_relay.reset();
    m_chat.reset();
    m_conference.reset();
}

void TestGroupCallRelay::enter(Member &member, const QString &name, bool asHost)
{
    member.unit = m_conference->makeService(member.client->userId(), name);
    recordSfuCallbacks(*member.unit, member.unitCalls);
    runTask(member.unit->connect(kGroup, kRoom, member.client->token()));
    if (asHost)
        member.unit->sendConferenceCreate(u"s-"_s + member.client->userId());
    else
        member.unit->sendConferenceJoin(u"s-"_s + member.client->userId());
    QTRY_VERIFY(m_conference->endpoint.members(kRoom).contains(member.client->userId()));
}

std::optional<ActiveCallInfo> TestGroupCallRelay::activeCall() const
{
    const std::optional<QJsonObject> item = m_chat->activeCall(kGroup);
    if (!item) return std::nullopt;
    return ActiveCallInfo::fromJson(*item);
}

QList<QJsonObject> TestGroupCallRelay::heardBy(const QString &userId, const QString &type) const
{
    QList<QJsonObject> frames;
    for (const QJsonObject &frame : m_heard) {
        const QJsonObject data = frame.value(u"data"_s).toObject();
        if (frame.value(u"type"_s).toString() == type && data.value(u"targetId"_s).toString() == userId)
            frames.append(data);
    }
    return frames;
}

// "message/activeCall" reports the call from the host's create on; it ends
// when the host leaves (a member leaving only changes the count), or when
// the host's socket closes.
void TestGroupCallRelay::theHostsRoomIsTheConversationsActiveCallUntilItsEnd_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("conferenceLeave") << false;
    QTest::newRow("the host's socket closes") << true;
}

void TestGroupCallRelay::theHostsRoomIsTheConversationsActiveCallUntilItsEnd()
{
    QFETCH(bool, byClosing);
    QCOMPARE(activeCall(), std::nullopt);
    enter(m_host, u"Alice"_s, true);
    std::optional<ActiveCallInfo> call = activeCall();
    QVERIFY(call);
    QCOMPARE(call->roomId, kRoom);
    QCOMPARE(call->sessionId, u"s-u1001"_s);
    QCOMPARE(call->callerUserId, u"u1001"_s);
    QCOMPARE(call->callerName, u"Alice"_s);
    QCOMPARE(call->conversationId, kGroup);
    QCOMPARE(m_chat->activeCall(kGroup)->value(u"participantCount"_s).toInt(), 1);

    // The host's invitations tell the call's type.
    runTask(m_host.client->signaling().sendCallInvite(CallType::video, u"Bob"_s, std::nullopt, u"Alice"_s, kGroup,
                                                      kRoom, u"s-u1001"_s, u"u2002"_s, true));
    QTRY_VERIFY(activeCall()->isVideoCall());

    enter(m_bob, u"Bob"_s, false);
    QCOMPARE(m_chat->activeCall(kGroup)->value(u"participantCount"_s).toInt(), 2);
    m_bob.unit->sendConferenceLeave();
    QTRY_COMPARE(m_chat->activeCall(kGroup)->value(u"participantCount"_s).toInt(), 1);

    enter(m_bob, u"Bob"_s, false);
    if (byClosing)
        m_host.unit.reset();
    else
        m_host.unit->sendConferenceLeave();
    QTRY_COMPARE(activeCall(), std::nullopt);
}

// A member who joins the unit's room is announced to the others on their
// main socket as conferenceJoin {"userName"}; not to itself.
void TestGroupCallRelay::aJoinIsAnnouncedOnTheMainSocketOfTheOthers()
{
    enter(m_host, u"Alice"_s, true);
    enter(m_bob, u"Bob"_s, false);
    QTRY_COMPARE(heardBy(u"u1001"_s, u"conferenceJoin"_s).size(), 1);
    const QJsonObject joined = heardBy(u"u1001"_s, u"conferenceJoin"_s).constFirst();
    QCOMPARE(joined.value(u"senderId"_s).toString(), u"u2002"_s);
    QCOMPARE(joined.value(u"roomId"_s).toString(), kRoom);
    QCOMPARE(joined.value(u"conversationId"_s).toString(), kGroup);
    QCOMPARE(joined.value(u"payload"_s).toObject().value(u"userName"_s).toString(), u"Bob"_s);

    enter(m_carol, u"Carol"_s, false);
    QTRY_COMPARE(heardBy(u"u2002"_s, u"conferenceJoin"_s).size(), 1);
    QTRY_COMPARE(heardBy(u"u1001"_s, u"conferenceJoin"_s).size(), 2);
    QCOMPARE(heardBy(u"u3003"_s, u"conferenceJoin"_s).size(), 0);
    QCOMPARE(heardBy(u"u2002"_s, u"conferenceJoin"_s).constFirst().value(u"senderId"_s).toString(), u"u3003"_s);
}

// mediaState goes to the room's other members (whoever joined through the
// unit), and a mediaStateSync is answered to its socket with the others'
// last states.
void TestGroupCallRelay::mediaStatesReachTheRoomAndAnswerASync()
{
    enter(m_host, u"Alice"_s, true);
    enter(m_bob, u"Bob"_s, false);
    enter(m_carol, u"Carol"_s, false);
    runTask(m_bob.client->signaling().sendMediaState(kGroup, false, true, kRoom, u"s-u2002"_s));
    QTRY_COMPARE(m_relay->records(u"mediaState"_s).size(), 1);
    const FakeCallRelayRecord state = m_relay->records(u"mediaState"_s).constFirst();
    QCOMPARE(state.outcome, FakeCallRelayRecord::Outcome::relayed);
    QCOMPARE(state.deliveredTo.size(), 2);
    QTRY_COMPARE(m_heard.size() >= 2, true);

    runTask(m_carol.client->signaling().sendMediaStateSync(kGroup, kRoom, u"s-u3003"_s));
    QTRY_COMPARE(heardBy(u"u3003"_s, u"mediaStateSnapshot"_s).size(), 1);
    const QJsonObject snapshot = heardBy(u"u3003"_s, u"mediaStateSnapshot"_s).constFirst();
    QCOMPARE(snapshot.value(u"roomId"_s).toString(), kRoom);
    QCOMPARE(snapshot.value(u"payload"_s).toObject().value(u"states"_s).toObject(),
             (QJsonObject{{u"u2002"_s, QJsonObject{{u"isMuted"_s, true}, {u"isCameraOff"_s, false}}}}));
    QCOMPARE(m_relay->records(u"mediaStateSync"_s).constFirst().outcome, FakeCallRelayRecord::Outcome::consumed);

    // The sender's own state is not sent back to it.
    runTask(m_bob.client->signaling().sendMediaStateSync(kGroup, kRoom, u"s-u2002"_s));
    QTRY_COMPARE(heardBy(u"u2002"_s, u"mediaStateSnapshot"_s).size(), 1);
    QCOMPARE(heardBy(u"u2002"_s, u"mediaStateSnapshot"_s).constFirst().value(u"payload"_s).toObject(),
             (QJsonObject{{u"states"_s, QJsonObject()}}));
}

BREVANT_TEST_GUILESS_MAIN(TestGroupCallRelay)
#include "tst_group_call_relay.moc"
