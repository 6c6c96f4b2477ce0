#include "caller_call_fixture.h"
#include "conference_session.h"
#include "core/api/active_call_info.h"
#include "core/services/communication_service.h"
#include "core/utils/error_text.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_chat_model.h"
#include "fake_sfu_media.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/webrtc_service.h"
#include "run_task.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Whole group calls from the call state of u1001 with its real media engine:
// the fake server's relay on the main socket, its conference endpoint and
// the forwarding unit's media playing two members (u2002, u3003) with test
// pictures and tones. Loopback, in a private network namespace.
class TestGroupCallEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theHostSeesBothMembersAndItsEndReachesThem();
    void aMemberJoinsARunningCallAndSeesTheOthers();
    void aRefusedJoinFailsWithTheUnitsReasonAndCleansUp();

private:
    // The most video frames a remote track of `ownerId` decoded.
    qint64 decodedVideoOf(const QString &ownerId) const;
    QStringList participantIds() const;

    static inline const QString kMe = u"u1001"_s;
    static inline const QString kToken = u"token-group-e2e"_s;

    std::unique_ptr<ConferenceSession> m_conference;
    std::unique_ptr<FakeChatModel> m_chat;
    std::unique_ptr<FakeCallRelay> m_relay;
    std::unique_ptr<FakeSfuMedia> m_media;
    std::unique_ptr<WebSocketService> m_transport;
    std::unique_ptr<WebRTCService> m_engine;
    std::unique_ptr<CommunicationService> m_facade;
    std::unique_ptr<CallStateProvider> m_calls;
};

void TestGroupCallEndToEnd::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(kMe, kToken));
    m_chat = std::make_unique<FakeChatModel>();
    m_relay = std::make_unique<FakeCallRelay>(m_conference->session.endpoint, *m_chat);
    m_relay->followConferences(m_conference->endpoint);
    m_media = std::make_unique<FakeSfuMedia>(m_conference->endpoint);
    m_media->addScriptedMember(u"u2002"_s, {{u"a2"_s, u"audio"_s}, {u"v2"_s, u"video"_s}}, u"Bob"_s);
    m_media->addScriptedMember(u"u3003"_s, {{u"a3"_s, u"audio"_s}, {u"v3"_s, u"video"_s}}, u"Carol"_s);

    m_engine = CallerCallFixture::loopbackEngine(kMe, u"Alice"_s, &m_conference->session.api);

    m_transport = m_conference->session.makeTransport();
    m_facade = std::make_unique<CommunicationService>(
        CommunicationService::Dependencies{.transport = m_transport.get(), .engine = m_engine.get()});
    m_calls = std::make_unique<CallStateProvider>(
        CallStateProviderServices{.communication = m_facade.get(), .transport = m_transport.get()});
    runTask(m_calls->initialize(kToken, u"/avatars/u1001.png"_s, kMe, u"Alice"_s));
    QVERIFY(m_calls->isInitialized());
}

void TestGroupCallEndToEnd::cleanup()
{
    m_calls.reset();
    if (!m_engine->isDisposed()) runTask(m_engine->resetConfig());
    runTask(m_engine->released());
    m_facade.reset();
    m_engine.reset();
    m_transport.reset();
    m_media.reset();
    m_relay.reset();
    m_chat.reset();
    m_conference.reset();
}

qint64 TestGroupCallEndToEnd::decodedVideoOf(const QString &ownerId) const
{
    qint64 decoded = 0;
    const std::shared_ptr<MediaStream> stream = m_calls->remoteStreams().value(ownerId);
    if (stream)
        for (const auto &track : stream->tracks())
            if (track->kind() == MediaStreamTrack::Kind::video) decoded = std::max(decoded, track->decodedCount());
    return decoded;
}

QStringList TestGroupCallEndToEnd::participantIds() const
{
    QStringList ids;
    for (const Participant &participant : m_calls->participants())
        ids.append(participant.id);
    ids.sort();
    return ids;
}

// The host starts the call, the unit brings both members in: their pictures
// are decoded, they are the call's participants, and the conversation
// reports the call. The host's end hangs up on both, leaves the room, ends
// the reported call and announces the end.
void TestGroupCallEndToEnd::theHostSeesBothMembersAndItsEndReachesThem()
{
    QList<UserModel> members{UserModel{.objectId = u"u2002"_s, .nickname = u"Bob"_s},
                             UserModel{.objectId = u"u3003"_s, .nickname = u"Carol"_s}};
    runTask(m_calls->startGroupCall(CallType::video, u"g1"_s, members));
    QCOMPARE(m_calls->currentSession()->role, CallRole::host);
    QVERIFY(m_chat->activeCall(u"g1"_s));
    QTRY_COMPARE(m_relay->records(u"callInvite"_s).size(), 2);

    m_media->announceMembers(m_conference->connectionOf(kMe));
    QTRY_VERIFY_WITH_TIMEOUT(decodedVideoOf(u"u2002"_s) > 5 && decodedVideoOf(u"u3003"_s) > 5, 30000);
    QCOMPARE(participantIds(), (QStringList{u"u2002"_s, u"u3003"_s}));

    QSignalSpy ended(m_calls.get(), &CallStateProvider::conferenceEndedStream);
    runTask(m_calls->endCall());
    QStringList hungUp;
    for (const FakeCallRelayRecord &record : m_relay->records(u"callHangup"_s))
        hungUp.append(record.targetId);
    QCOMPARE(hungUp, (QStringList{u"u2002"_s, u"u3003"_s}));
    QTRY_COMPARE(m_conference->endpoint.framesOfType(u"conferenceLeave"_s).size(), 1);
    QTRY_VERIFY(!m_chat->activeCall(u"g1"_s));
    QCOMPARE(m_calls->currentSession(), std::nullopt);
    QCOMPARE(ended.size(), 1);
}

// A member joins the call the conversation reports, finds the others there
// and decodes their pictures; it asks for their media states; its own end
// leaves the room and hangs up on nobody.
void TestGroupCallEndToEnd::aMemberJoinsARunningCallAndSeesTheOthers()
{
    runTask(m_calls->joinActiveConference(ActiveCallInfo{.sessionId = u"s-running"_s,
                                                         .roomId = u"conf_g2"_s,
                                                         .callerUserId = u"u2002"_s,
                                                         .callerName = u"Bob"_s,
                                                         .callType = u"video"_s,
                                                         .conversationId = u"g2"_s}));
    QCOMPARE(m_calls->currentSession()->role, CallRole::participant);
    QCOMPARE(m_calls->currentSession()->callerId, u"u2002"_s);
    QTRY_COMPARE(m_relay->records(u"mediaStateSync"_s).size(), 1);
    m_media->announceMembers(m_conference->connectionOf(kMe));
    QTRY_VERIFY_WITH_TIMEOUT(decodedVideoOf(u"u2002"_s) > 5 && decodedVideoOf(u"u3003"_s) > 5, 30000);

    runTask(m_calls->endCall());
    QTRY_COMPARE(m_conference->endpoint.framesOfType(u"conferenceLeave"_s).size(), 1);
    QCOMPARE(m_relay->records(u"callHangup"_s).size(), 0);
    QCOMPARE(m_calls->currentSession(), std::nullopt);
}

// The unit refuses the join: the join fails with its reason (what the chat
// page shows after "加入会议失败："), and nothing of the call is left.
void TestGroupCallEndToEnd::aRefusedJoinFailsWithTheUnitsReasonAndCleansUp()
{
    m_conference->endpoint.refuseConfirmation(u"房间已满"_s);
    QString failure;
    try {
        runTask(m_calls->joinActiveConference(
            ActiveCallInfo{.sessionId = u"s-full"_s, .roomId = u"conf_g3"_s, .conversationId = u"g3"_s}));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    QVERIFY2(failure.contains(u"房间已满"_s), qPrintable(failure));
    QCOMPARE(m_calls->currentSession(), std::nullopt);
    QCOMPARE(m_calls->currentRoom(), std::nullopt);
    QVERIFY(!m_transport->hasActiveCall());
    QVERIFY(!m_engine->currentRoom());
}

BREVANT_TEST_GUILESS_MAIN(TestGroupCallEndToEnd)
#include "tst_group_call_end_to_end.moc"
