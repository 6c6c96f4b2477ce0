#include "conference_session.h"
#include "fake_permission_service.h"
#include "fake_sfu_media.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/webrtc_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Conference media end to end: the engine's one connection to the fake
// forwarding unit, which offers two scripted members' test media as the
// engine subscribes to their tracks. Loopback, in a private network namespace.
class TestConferenceMedia : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scriptedMembersReachTheirOwners_data();
    void scriptedMembersReachTheirOwners();
    void unitGoneMidConferenceIsLoggedAndEndCallCompletes();

private:
    struct Arrived
    {
        QString ownerId;
        std::shared_ptr<MediaStreamTrack> track;
    };
    // Creates the conference and waits until the unit has answered its offer.
    void startConference();

    std::unique_ptr<ConferenceSession> m_conference;
    std::unique_ptr<FakeSfuMedia> m_media;
    std::unique_ptr<WebRTCService> m_engine;
    QList<Arrived> m_arrived;
    QStringList m_left;
    QList<CallState> m_states;
};

void TestConferenceMedia::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(u"u1"_s, u"token-media"_s));
    m_media = std::make_unique<FakeSfuMedia>(m_conference->endpoint);
    m_media->addScriptedMember(u"u2"_s, {{u"a2"_s, u"audio"_s}, {u"v2"_s, u"video"_s}});
    m_media->addScriptedMember(u"u3"_s, {{u"v3"_s, u"video"_s}});

    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    permissions->statuses[Permission::camera] = PermissionStatus::granted;
    WebRTCService::Environment environment = testEngineEnvironment(permissions);
    environment.api = &m_conference->session.api;
    environment.timings.subscriptionBatch = std::chrono::milliseconds(100);
    m_engine = std::make_unique<WebRTCService>(environment);
    m_arrived.clear();
    m_left.clear();
    m_states.clear();
    m_engine->onRemoteTrack = [this](const QString &owner, std::shared_ptr<MediaStreamTrack> track,
                                     std::shared_ptr<MediaStream>) { m_arrived.append({owner, std::move(track)}); };
    m_engine->onParticipantLeft = [this](const Participant &p) { m_left.append(p.id); };
    m_engine->onCallStateChange = [this](CallState state) { m_states.append(state); };
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    m_engine->configure(loopback, {}, u"u1"_s, u"Alice"_s);
}

void TestConferenceMedia::cleanup()
{
    m_arrived.clear();
    if (!m_engine->isDisposed()) runTask(m_engine->resetConfig());
    runTask(m_engine->released());
    m_engine.reset();
    m_media.reset();
    m_conference.reset();
}

void TestConferenceMedia::startConference()
{
    runTask(m_engine->createConference(CallType::voice, u"g1"_s, u"token-media"_s));
    QTRY_VERIFY(!m_engine->sdpBusy());
    QTRY_VERIFY(m_engine->isInCall());
}

void TestConferenceMedia::scriptedMembersReachTheirOwners_data()
{
    QTest::addColumn<bool>("anonymousStreams");
    QTest::newRow("owner named by the stream") << false;
    QTest::newRow("stream \"0\": owner from the announcement") << true;
}

void TestConferenceMedia::scriptedMembersReachTheirOwners()
{
    QFETCH(bool, anonymousStreams);
    m_media->setAnonymousStreams(anonymousStreams);
    startConference();
    m_media->announceMembers(m_conference->connectionOf(u"u1"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_arrived.size(), 3, 20000);
    QMultiHash<QString, QString> owners;
    for (const Arrived &arrived : std::as_const(m_arrived))
        owners.insert(arrived.ownerId, arrived.track->kindName());
    QCOMPARE(owners.values(u"u2"_s).size(), 2);
    QVERIFY(owners.values(u"u2"_s).contains(u"audio"_s) && owners.values(u"u2"_s).contains(u"video"_s));
    QCOMPARE(owners.values(u"u3"_s), QStringList{u"video"_s});
    for (const Arrived &arrived : std::as_const(m_arrived))
        QTRY_VERIFY_WITH_TIMEOUT(arrived.track->decodedCount() > 5, 20000);

    // A member who leaves takes its tracks' owners along, and leaves once.
    m_media->removeScriptedMember(u"u3"_s);
    QTRY_COMPARE(m_left, QStringList{u"u3"_s});
    QTRY_VERIFY(!m_engine->trackOwners().contains(u"v3"_s));
    QVERIFY(m_engine->trackOwners().contains(u"v2"_s));

    runTask(m_engine->leaveConference());
    QTRY_COMPARE(m_conference->endpoint.framesOfType(u"conferenceLeave"_s).size(), 1);
    QCOMPARE(m_states.last(), CallState::ended);
    QCOMPARE(m_left, QStringList{u"u3"_s});
}

void TestConferenceMedia::unitGoneMidConferenceIsLoggedAndEndCallCompletes()
{
    startConference();
    m_media->announceMembers(m_conference->connectionOf(u"u1"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_arrived.size(), 3, 20000);
    LogCapture log;
    m_conference->endpoint.dropConnections(false);
    QTRY_VERIFY(log.contains(u"[WebRTCService] SFU signaling disconnected"_s));
    // Only logged: the conference goes on until the state machine ends it.
    QVERIFY(m_engine->currentSession());
    runTask(m_engine->endCall());
    QCOMPARE(m_states.last(), CallState::ended);
    QCOMPARE(m_engine->sfuSignaling(), nullptr);
    runTask(m_engine->released());
}

BREVANT_TEST_GUILESS_MAIN(TestConferenceMedia)
#include "tst_conference_media.moc"
