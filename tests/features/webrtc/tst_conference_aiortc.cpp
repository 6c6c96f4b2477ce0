#include "aiortc_sfu_process.h"
#include "build_paths.h"
#include "conference_session.h"
#include "features/webrtc/data_channel.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/peer_connection_manager.h"
#include "features/webrtc/webrtc_service.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVideoFrame>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// The engine's conference media against a forwarding unit that is not our
// own: aiortc (python3-aiortc) answers the engine's offer, offers the
// subscribed tracks of two scripted members on the same connection, and
// decodes what the engine sends. Loopback, in a private network namespace.
class TestConferenceAiortc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mediaFlowsBothWaysThroughAiortc_data();
    void mediaFlowsBothWaysThroughAiortc();
    void membersComingAndGoingLater();

private:
    struct Arrived
    {
        QString ownerId;
        std::shared_ptr<MediaStreamTrack> track;
    };
    // The luma at the middle of `picture` (I420); -1 when it cannot be read.
    static int centreLumaOfAiortcPicture(QVideoFrame picture);
    // The newest decoded count of the first track of `ownerId` and `kind`.
    qint64 decodedOf(const QString &ownerId, MediaStreamTrack::Kind kind) const;

    std::unique_ptr<ConferenceSession> m_conference;
    std::unique_ptr<AiortcSfuProcess> m_unit;
    std::unique_ptr<WebRTCService> m_engine;
    QList<Arrived> m_arrived;
    QList<CallState> m_states;
    QStringList m_errors;
    QStringList m_left;
};

void TestConferenceAiortc::initTestCase()
{
    if (const QString reason = AiortcSfuProcess::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(u"no aiortc to check against: "_s + reason));
}

void TestConferenceAiortc::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(u"u1"_s, u"token-aiortc"_s));
    m_unit = std::make_unique<AiortcSfuProcess>(m_conference->endpoint,
                                                fromTestExecutableFolder(QStringLiteral(BREVANT_AIORTC_SFU_SCRIPT)));
    // The members aiortc plays: u2 with audio and a bright picture, u3 with a dark one.
    const QStringList members{u"u2:a2/audio,v2/video:200"_s, u"u3:v3/video:60"_s};
    QVERIFY2(m_unit->start(members), qPrintable(m_unit->problems().join(u'\n')));

    m_arrived.clear();
    m_states.clear();
    m_errors.clear();
    m_left.clear();
    m_engine = makeConferenceTestEngine(&m_conference->session.api);
    m_engine->onRemoteTrack = [this](const QString &owner, std::shared_ptr<MediaStreamTrack> track,
                                     std::shared_ptr<MediaStream>) {
        m_arrived.append({owner, std::move(track)});
    };
    m_engine->onCallStateChange = [this](CallState state) { m_states.append(state); };
    m_engine->onError = [this](const WebRTCError &error) { m_errors.append(error.errorMessage()); };
    m_engine->onParticipantLeft = [this](const Participant &p) { m_left.append(p.id); };
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    m_engine->configure(loopback, {}, u"u1"_s, u"Alice"_s);
}

void TestConferenceAiortc::cleanup()
{
    m_arrived.clear();
    if (m_engine) {
        if (!m_engine->isDisposed()) runTask(m_engine->resetConfig());
        runTask(m_engine->released());
    }
    m_engine.reset();
    m_unit.reset();
    m_conference.reset();
}

int TestConferenceAiortc::centreLumaOfAiortcPicture(QVideoFrame picture)
{
    if (!picture.isValid() || !picture.map(QVideoFrame::ReadOnly)) return -1;
    const int luma = picture.bits(0)[qsizetype(picture.height() / 2) * picture.bytesPerLine(0) + picture.width() / 2];
    picture.unmap();
    return luma;
}

qint64 TestConferenceAiortc::decodedOf(const QString &ownerId, MediaStreamTrack::Kind kind) const
{
    for (const Arrived &each : m_arrived)
        if (each.ownerId == ownerId && each.track->kind() == kind) return each.track->decodedCount();
    return 0;
}

void TestConferenceAiortc::mediaFlowsBothWaysThroughAiortc_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<CallType>("callType");
    QTest::newRow("createConference, video") << true << CallType::video;
    QTest::newRow("joinConference, video") << false << CallType::video;
    // No video line of its own: the members' video comes on lines the unit adds.
    QTest::newRow("joinConference, voice") << false << CallType::voice;
}

void TestConferenceAiortc::mediaFlowsBothWaysThroughAiortc()
{
    QFETCH(bool, create);
    QFETCH(CallType, callType);
    if (create)
        runTask(m_engine->createConference(callType, u"g1"_s, u"token-aiortc"_s));
    else
        runTask(m_engine->joinConference(u"conf_g1"_s, u"token-aiortc"_s, callType, u"g1"_s));
    QVERIFY(m_engine->isInCall());
    const auto unitProblems = [this] { return m_unit->problems().join(u'\n').toLocal8Bit(); };

    // aiortc answered the engine's offer and accepted the engine's answer to its own.
    QTRY_VERIFY2_WITH_TIMEOUT(!m_unit->eventsNamed(u"answered"_s).isEmpty(), unitProblems().constData(), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(m_arrived.size() == 3, unitProblems().constData(), 15000);
    QVERIFY2(m_unit->eventsNamed(u"answerRefused"_s).isEmpty(), unitProblems().constData());
    QStringList accepted;
    for (const QJsonObject &each : m_unit->eventsNamed(u"answerAccepted"_s))
        for (const QJsonValue &track : each.value(u"trackIds"_s).toArray())
            accepted.append(track.toString());
    accepted.sort();
    QCOMPARE(accepted, (QStringList{u"a2"_s, u"v2"_s, u"v3"_s}));

    // Each track under its owner (named by the msid's stream), decoding.
    QStringList owners;
    for (const Arrived &each : std::as_const(m_arrived))
        owners.append(each.ownerId + u' ' + each.track->kindName());
    owners.sort();
    QCOMPARE(owners.join(u", "_s), u"u2 audio, u2 video, u3 video"_s);
    QTRY_VERIFY_WITH_TIMEOUT(decodedOf(u"u2"_s, MediaStreamTrack::Kind::audio) > 5, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(decodedOf(u"u2"_s, MediaStreamTrack::Kind::video) > 5, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(decodedOf(u"u3"_s, MediaStreamTrack::Kind::video) > 5, 10000);
    // Each owner's own picture: u2's bright, u3's dark.
    for (const Arrived &each : std::as_const(m_arrived)) {
        if (each.track->kind() != MediaStreamTrack::Kind::video) continue;
        const int expected = each.ownerId == u"u2"_s ? 200 : 60;
        const int luma = centreLumaOfAiortcPicture(each.track->lastVideoFrame());
        QVERIFY2(qAbs(luma - expected) < 16, qPrintable(u"%1 shows luma %2"_s.arg(each.ownerId).arg(luma)));
    }

    // The engine's own microphone (and camera) reach aiortc, which decodes them.
    QTRY_VERIFY2_WITH_TIMEOUT(m_unit->receivedFrames(u"audio"_s) >= 10, unitProblems().constData(), 10000);
    if (callType == CallType::video)
        QTRY_VERIFY2_WITH_TIMEOUT(m_unit->receivedFrames(u"video"_s) >= 10, unitProblems().constData(), 10000);
    else
        QCOMPARE(m_unit->receivedFrames(u"video"_s), 0);

    // Leaving: the unit hears conferenceLeave while the connection still
    // stands and media still flows, and only then does the engine close it.
    std::optional<bool> connectionStood;
    const QString roomId = u"conf_g1"_s;
    const QObject watching; // ends the watch with this function
    connect(&m_conference->endpoint, &FakeConferenceEndpoint::frameReceived, &watching,
            [&](const FakeConferenceFrame &frame) {
                if (frame.type() != u"conferenceLeave"_s) return;
                connectionStood = m_engine->peerConnectionManager() &&
                                  m_engine->peerConnectionManager()->getPeerConnection(roomId) != nullptr;
            });
    runTask(m_engine->leaveConference());
    QTRY_VERIFY(connectionStood.has_value());
    QVERIFY(*connectionStood);
    QTRY_COMPARE_WITH_TIMEOUT(m_unit->eventsNamed(u"left"_s).size(), 1, 5000);
    const QJsonObject left = m_unit->eventsNamed(u"left"_s).first();
    QCOMPARE(left.value(u"connectionState"_s).toString(), u"connected"_s);
    QVERIFY2(left.value(u"mediaAgoMs"_s).toInt() < 1000, qPrintable(QJsonDocument(left).toJson()));
    QCOMPARE(m_conference->endpoint.framesOfType(u"conferenceLeave"_s).size(), 1);
    QCOMPARE(m_states.last(), CallState::ended);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QVERIFY2(m_unit->eventsNamed(u"error"_s).isEmpty(), unitProblems().constData());
}

// A member who joins once the connection stands is offered on it in one
// more exchange, after the first one; one who leaves goes with its tracks.
void TestConferenceAiortc::membersComingAndGoingLater()
{
    runTask(m_engine->joinConference(u"conf_g1"_s, u"token-aiortc"_s, CallType::video, u"g1"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_arrived.size(), 3, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(decodedOf(u"u3"_s, MediaStreamTrack::Kind::video) > 5, 10000);

    m_unit->control({{u"control"_s, u"addMember"_s}, {u"member"_s, u"u5:v5/video:120"_s}});
    QTRY_COMPARE_WITH_TIMEOUT(m_arrived.size(), 4, 15000);
    QCOMPARE(m_arrived.last().ownerId, u"u5"_s);
    QTRY_VERIFY_WITH_TIMEOUT(decodedOf(u"u5"_s, MediaStreamTrack::Kind::video) > 5, 10000);
    QVERIFY(qAbs(centreLumaOfAiortcPicture(m_arrived.last().track->lastVideoFrame()) - 120) < 16);
    const QList<QJsonObject> accepted = m_unit->eventsNamed(u"answerAccepted"_s);
    QCOMPARE(accepted.size(), 2);
    QCOMPARE(accepted.last().value(u"trackIds"_s).toArray(), QJsonArray{u"v5"_s});
    // The earlier members' media goes on through the second exchange.
    const qint64 before = decodedOf(u"u2"_s, MediaStreamTrack::Kind::video);
    QTRY_VERIFY_WITH_TIMEOUT(decodedOf(u"u2"_s, MediaStreamTrack::Kind::video) > before + 5, 10000);

    m_unit->control({{u"control"_s, u"removeMember"_s}, {u"owner"_s, u"u3"_s}});
    QTRY_COMPARE(m_left, QStringList{u"u3"_s});
    QTRY_VERIFY(!m_engine->trackOwners().contains(u"v3"_s));
    QVERIFY(m_engine->trackOwners().contains(u"v5"_s));

    runTask(m_engine->leaveConference());
    QCOMPARE(m_left, QStringList{u"u3"_s});
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QVERIFY2(m_unit->eventsNamed(u"error"_s).isEmpty(), qPrintable(m_unit->problems().join(u'\n')));
}

BREVANT_TEST_GUILESS_MAIN(TestConferenceAiortc)
#include "tst_conference_aiortc.moc"
