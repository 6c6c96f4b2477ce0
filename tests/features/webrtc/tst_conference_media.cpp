#include "colour_bars.h"
#include "conference_session.h"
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
    void connectedMembersReceiveEachOthersMedia();

private:
    struct Arrived
    {
        QString ownerId;
        std::shared_ptr<MediaStreamTrack> track;
    };
    // Creates the conference and waits until the unit has answered its offer.
    void startConference();
    // An engine of `userId` on test sources, its remote tracks appended to `arrived`.
    std::unique_ptr<WebRTCService> makeEngine(const QString &userId, const QString &name, QList<Arrived> &arrived);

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

    m_arrived.clear();
    m_left.clear();
    m_states.clear();
    m_engine = makeEngine(u"u1"_s, u"Alice"_s, m_arrived);
    m_engine->onParticipantLeft = [this](const Participant &p) { m_left.append(p.id); };
    m_engine->onCallStateChange = [this](CallState state) { m_states.append(state); };
}

std::unique_ptr<WebRTCService> TestConferenceMedia::makeEngine(const QString &userId, const QString &name,
                                                               QList<Arrived> &arrived)
{
    auto engine = makeConferenceTestEngine(&m_conference->session.api);
    engine->onRemoteTrack = [&arrived](const QString &owner, std::shared_ptr<MediaStreamTrack> track,
                                       std::shared_ptr<MediaStream>) {
        arrived.append({owner, std::move(track)});
    };
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    engine->configure(loopback, {}, userId, name);
    return engine;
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

// Two members with engines of their own in one room: the unit announces
// what each one's offer sends as that member's tracks, and each decodes the
// other's picture under the other's id, decoded and encoded again by the
// unit. The one who leaves takes its tracks along.
void TestConferenceMedia::connectedMembersReceiveEachOthersMedia()
{
    runTask(m_engine->createConference(CallType::video, u"g1"_s, u"token-media"_s));
    QTRY_VERIFY(m_engine->isInCall());
    m_conference->addUser(u"u4"_s, u"token-u4"_s);
    QList<Arrived> arrivedAtU4;
    std::unique_ptr<WebRTCService> u4 = makeEngine(u"u4"_s, u"Dave"_s, arrivedAtU4);
    runTask(u4->joinConference(u"conf_g1"_s, u"token-u4"_s, CallType::video, u"g1"_s));
    QTRY_VERIFY(u4->isInCall());

    const auto decodedVideo = [](const QList<Arrived> &arrived, const QString &owner) {
        qint64 decoded = 0;
        for (const Arrived &each : arrived)
            if (each.ownerId == owner && each.track->kind() == MediaStreamTrack::Kind::video)
                decoded = std::max(decoded, each.track->decodedCount());
        return decoded;
    };
    // What the members' cameras show (colour bars): not the unit's own test picture, nor black.
    const auto showsBars = [](const QList<Arrived> &arrived, const QString &owner) {
        for (const Arrived &each : arrived)
            if (each.ownerId == owner && each.track->kind() == MediaStreamTrack::Kind::video)
                return showsTestColourBars(each.track->lastVideoFrame());
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(decodedVideo(arrivedAtU4, u"u1"_s) > 5 && showsBars(arrivedAtU4, u"u1"_s), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(decodedVideo(m_arrived, u"u4"_s) > 5 && showsBars(m_arrived, u"u4"_s), 30000);
    for (const QList<Arrived> *arrived : {&arrivedAtU4, &m_arrived}) {
        QStringList kinds;
        for (const Arrived &each : *arrived)
            kinds.append(each.ownerId + u' ' + each.track->kindName());
        kinds.sort();
        const QString other = arrived == &m_arrived ? u"u4"_s : u"u1"_s;
        QCOMPARE(kinds, (QStringList{other + u" audio"_s, other + u" video"_s}));
    }
    // Announced as the member's own tracks.
    QCOMPARE(m_engine->trackOwners().values().count(u"u4"_s), 2);

    runTask(u4->leaveConference());
    QTRY_COMPARE(m_left, QStringList{u"u4"_s});
    QTRY_VERIFY(!m_engine->trackOwners().values().contains(u"u4"_s));
    if (!u4->isDisposed()) runTask(u4->resetConfig());
    runTask(u4->released());
}

BREVANT_TEST_GUILESS_MAIN(TestConferenceMedia)
#include "tst_conference_media.moc"
