/*
 * Tests ConferenceScreenState without a scene, from the call state and members the fixture holds.
 * Tests usually publish a session and a room, fill the members and streams, then call makeState(),
 * which installs a renderer factory and a snapshot reader before it hands over the call state and
 * so sets off the first build. The factory counts its calls and can be held at a gate or made to
 * fail once, which exposes the time in which a renderer is still being made. Later changes to the
 * members or streams show after a rebuild().
 */
#include "call_fixture.h"
#include "features/webrtc/conference_screen_state.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/video_renderer.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The conference screen's state over the call state: the host rule and the
// texts it decides, the controls bar's timer, the participants panel, and
// the renderers it asks for, attaches, keeps and releases. The members and
// their media come with the call state's session and room.
// Holds the test's renderer factory until opened. A signal of its own: an
// awaited QTimer::timeout instantiates QCoro's signal wrapper over Qt's private
// signal tag in this program, which then stands in for QCoro's own copy and
// binds a null reference on every awaited timer.
class ConferenceRendererGate : public QObject
{
    Q_OBJECT

signals:
    void opened();
};

class TestConferenceScreenState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hostRule_data();
    void hostRule();
    void withoutSessionTheControlsShowDefaults();
    void panelStartsWithMeMarkedAsHost();
    void voiceConferencesMakeNoRenderers_data();
    void voiceConferencesMakeNoRenderers();
    void controlsHideAfterTheLastPress();
    void aTapShowsOrRemovesTheControls();
    void renderersAreRequestedAheadOnceWhileInitialising();
    void aFailedRendererIsRetriedByItsTileOnly();
    void streamsFollowTheirVideoTracks();
    void aParticipantWithItsCameraOffShowsNoVideo();
    void closingReleasesOnlyInitialisedRenderersAfterTheWait();

private:
    // Called after the session, room and members are set, since the first build happens inside it.
    // The timings let a test shorten the waits for the controls and for the release of renderers.
    void makeState(ConferenceScreenState::Timings timings = {});
    void publishConference(CallType type, CallRole role, const QString &hostId = u"host-1"_s);
    static Participant member(const QString &id, const QString &name);
    static std::shared_ptr<MediaStreamTrack> track(MediaStreamTrack::Kind kind);

    std::unique_ptr<TestCallState> m_callState;
    std::unique_ptr<ConferenceScreenState> m_state;
    QString m_localId = u"me-1"_s;
    QList<Participant> m_participants;
    QHash<QString, std::shared_ptr<MediaStream>> m_streams;
    int m_factoryCalls = 0;
    // While set, the renderer factory waits for it to fire.
    ConferenceRendererGate *m_factoryGate = nullptr;
    // Participant ids whose next renderer fails. The factory takes the id out as it throws, so a
    // second request for it succeeds.
    QSet<QString> m_failOnce;
};

void TestConferenceScreenState::init()
{
    m_callState = std::make_unique<TestCallState>();
    m_participants.clear();
    m_streams.clear();
    m_factoryCalls = 0;
    m_factoryGate = nullptr;
    m_failOnce.clear();
}

void TestConferenceScreenState::cleanup()
{
    // The state's reader dereferences m_callState, so the state goes first. For a test that has
    // already closed its state, this reset does nothing.
    m_state.reset();
    m_callState.reset();
}

void TestConferenceScreenState::makeState(ConferenceScreenState::Timings timings)
{
    m_state = std::make_unique<ConferenceScreenState>(timings);
    // `id` is taken by value because it is used after the coroutine may have been suspended, when
    // a reference could point at a string that is gone.
    m_state->setRendererFactory([this](QString id) -> QCoro::Task<VideoRenderer *> {
        // Counted before the first suspension. A QCoro task starts running when it is called, so a
        // request shows in the count even while its renderer waits at the gate.
        ++m_factoryCalls;
        // The gate is read once, at the time of the request: clearing m_factoryGate later lets new
        // requests through but does not release those already waiting.
        if (QPointer gate = m_factoryGate) co_await qCoro(gate.data(), &ConferenceRendererGate::opened);
        if (m_failOnce.remove(id)) throw std::runtime_error("no sink for " + id.toStdString());
        // Made without a parent; the state takes it over and lets go of it after closing.
        co_return new VideoRenderer;
    });
    // The call state's session and room; the members and their media as the
    // group call brings them.
    m_state->setSnapshotReader([this] {
        auto snapshot = ConferenceScreenState::Snapshot::of(*m_callState);
        snapshot.localUserId = m_localId;
        snapshot.localUserName = u"Me"_s;
        snapshot.participants = m_participants;
        snapshot.remoteStreams = m_streams;
        return snapshot;
    });
    // Comes last because it builds at once: the reader must be there to supply the members and the
    // factory to take the requests.
    m_state->setCallState(m_callState.get());
}

void TestConferenceScreenState::publishConference(CallType type, CallRole role, const QString &hostId)
{
    CallSession session = makeCallSession(CallState::connected, role, true);
    session.callType = type;
    // The room is set before the session is published, so whoever reacts to the new session finds
    // its room.
    m_callState->setCurrentRoom(RoomInfo::conference(session.roomId, hostId));
    m_callState->publish(session);
}

Participant TestConferenceScreenState::member(const QString &id, const QString &name)
{
    Participant participant;
    participant.id = id;
    participant.name = name;
    return participant;
}

std::shared_ptr<MediaStreamTrack> TestConferenceScreenState::track(MediaStreamTrack::Kind kind)
{
    return MediaStreamTrack::createLocal(kind, kind == MediaStreamTrack::Kind::video ? u"videotestsrc is-live=true"_s
                                                                                     : u"audiotestsrc is-live=true"_s);
}

void TestConferenceScreenState::hostRule_data()
{
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<CallRole>("role");
    QTest::addColumn<QString>("roomHost"); // empty: no room
    QTest::addColumn<bool>("host");

    // The local user is host with the host role or when the room's host id is its own id `me-1`;
    // either one is enough. The first row has only the role, the second only the id, and the
    // fourth shows that the id counts without a session.
    QTest::newRow("role host") << true << CallRole::host << u"someone-else"_s << true;
    QTest::newRow("member whose id is the room's host") << true << CallRole::participant << u"me-1"_s << true;
    QTest::newRow("member of another's room") << true << CallRole::participant << u"host-1"_s << false;
    QTest::newRow("no session, the room's host") << false << CallRole::participant << u"me-1"_s << true;
    QTest::newRow("no session, no room") << false << CallRole::participant << QString() << false;
}

void TestConferenceScreenState::hostRule()
{
    QFETCH(bool, withSession);
    QFETCH(CallRole, role);
    QFETCH(QString, roomHost);
    QFETCH(bool, host);

    // Room and session are set independently here, so the rows can leave out either one.
    if (!roomHost.isEmpty()) m_callState->setCurrentRoom(RoomInfo::conference(u"conf_g1"_s, roomHost));
    if (withSession) m_callState->publish(makeCallSession(CallState::connected, role, true));
    makeState();
    QCOMPARE(m_state->isHost(), host);
    QCOMPARE(m_state->endText(), host ? u"结束会议"_s : u"离开会议"_s);
}

void TestConferenceScreenState::withoutSessionTheControlsShowDefaults()
{
    makeState();
    QVERIFY(!m_state->isMuted());
    QVERIFY(!m_state->isCameraOff());
    QVERIFY(m_state->isSpeakerOn());
    QVERIFY(!m_state->isVideo());
    // The count includes the local user, so it is 1 even with no call.
    QCOMPARE(m_state->countText(), u"1 人通话中"_s);
}

void TestConferenceScreenState::panelStartsWithMeMarkedAsHost()
{
    publishConference(CallType::voice, CallRole::participant);
    m_participants = {member(u"host-1"_s, u"Hana"_s), member(u"p2"_s, QString())};
    m_participants[0].isHost = true;
    m_participants[1].isMuted = true;
    makeState();
    // isHost() follows the role and the room, yet the local row below carries the host mark. The
    // two are separate, and a change to one should not be expected to move the other.
    QVERIFY(!m_state->isHost());
    QCOMPARE(m_state->countText(), u"3 人通话中"_s);

    const QVariantList rows = m_state->panelRows();
    QCOMPARE(rows.size(), 3);
    const QVariantMap me = rows[0].toMap();
    QCOMPARE(me.value(u"displayName"_s).toString(), u"我"_s);
    QVERIFY(me.value(u"isHost"_s).toBool()); // marked as host for a member too
    QVERIFY(me.value(u"isLocal"_s).toBool());
    QCOMPARE(rows[1].toMap().value(u"displayName"_s).toString(), u"Hana"_s);
    QVERIFY(rows[1].toMap().value(u"isHost"_s).toBool());
    // A participant without a name goes by its id.
    QCOMPARE(rows[2].toMap().value(u"displayName"_s).toString(), u"p2"_s);
    QVERIFY(rows[2].toMap().value(u"isMuted"_s).toBool());
    // The panel has three rows with the local user first; the tiles are the two remote members, so
    // row 2 and tile 1 are the same person.
    QCOMPARE(m_state->tiles().size(), 2);
    QCOMPARE(m_state->tiles()[1].toMap().value(u"displayName"_s).toString(), u"p2"_s);
}

void TestConferenceScreenState::voiceConferencesMakeNoRenderers_data()
{
    QTest::addColumn<CallType>("type");
    QTest::newRow("voice") << CallType::voice;
    QTest::newRow("screen share") << CallType::screenShare;
}

void TestConferenceScreenState::voiceConferencesMakeNoRenderers()
{
    QFETCH(CallType, type);
    publishConference(type, CallRole::host);
    m_participants = {member(u"p1"_s, u"Pat"_s)};
    // The member has a stream, so the missing renderer is down to the call type and not to a lack
    // of media.
    m_streams.insert(u"p1"_s, std::make_shared<MediaStream>(u"s1"_s));
    makeState();
    m_state->rebuild();
    // Gives a request that was only queued the chance to run before the factory calls are counted.
    QCoreApplication::processEvents();
    QVERIFY(!m_state->isVideo());
    QCOMPARE(m_factoryCalls, 0);
    QVERIFY(!m_state->tiles()[0].toMap().value(u"showVideo"_s).toBool());
}

void TestConferenceScreenState::controlsHideAfterTheLastPress()
{
    publishConference(CallType::video, CallRole::host);
    makeState({.controlsHide = 300ms});
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    QVERIFY(m_state->showControls());
    QTRY_VERIFY(!m_state->showControls());
    // The clock starts slightly after the state's own timer, so the measured time may fall a
    // little short of 300 ms; 290 allows for that.
    QVERIFY(sinceOpen.elapsed() >= 290);

    // A press shows the bar again, reaches the call state, and starts a new period.
    QElapsedTimer sincePress;
    m_state->toggleMute();
    sincePress.start();
    QVERIFY(m_state->showControls());
    QVERIFY(m_callState->currentSession()->isMuted);
    // Half the period passes between the two presses. If the second one did not restart the timer,
    // the bar would hide about 150 ms after it and the check for 290 would fail.
    QTest::qWait(150);
    m_state->toggleCamera();
    sincePress.restart();
    QVERIFY(m_callState->currentSession()->isCameraOff);
    QTRY_VERIFY(!m_state->showControls());
    QVERIFY(sincePress.elapsed() >= 290);

    // The group button counts as a press too.
    m_state->toggleParticipants();
    QVERIFY(m_state->showParticipants());
    QVERIFY(m_state->showControls());
    QTRY_VERIFY(!m_state->showControls());
    QVERIFY(m_state->showParticipants()); // only the bar hides
}

void TestConferenceScreenState::aTapShowsOrRemovesTheControls()
{
    publishConference(CallType::video, CallRole::host);
    makeState({.controlsHide = 300ms});
    // A tap while the bar shows removes it at once, and no timer runs.
    m_state->toggleControls();
    QVERIFY(!m_state->showControls());
    // A timer left running from the first period could cut the next one short.
    QVERIFY(!m_state->isControlsTimerRunning());
    // The next tap brings it back for a new period.
    m_state->toggleControls();
    QVERIFY(m_state->showControls());
    QVERIFY(m_state->isControlsTimerRunning());
    QTRY_VERIFY(!m_state->showControls());
}

void TestConferenceScreenState::renderersAreRequestedAheadOnceWhileInitialising()
{
    ConferenceRendererGate gate;
    m_factoryGate = &gate;
    publishConference(CallType::video, CallRole::host);
    // The local user's own entry, should the members list it, gets no renderer.
    m_participants = {member(u"p1"_s, u"Pat"_s), member(u"p2"_s, u"Quinn"_s), member(m_localId, u"Me"_s)};
    makeState();
    // Three entries but two requests, as `me-1` is passed over. The count below is likewise 3 and
    // not 4, so the local user is not counted twice.
    QCOMPARE(m_factoryCalls, 2);
    QCOMPARE(m_state->countText(), u"3 人通话中"_s);
    // Builds and the pass after the first frame while both are initialising.
    m_state->rebuild();
    m_state->preinitializeRenderersForParticipants();
    m_callState->toggleMute();
    // Both requests are still held at the gate, so none of the three triggers may ask again. A
    // renderer enters remoteRenderers() only once it is ready.
    QCOMPARE(m_factoryCalls, 2);
    QVERIFY(m_state->remoteRenderers().isEmpty());

    // Emitted from the event loop that the next check runs. One emission resumes both waiting
    // requests.
    QTimer::singleShot(0, &gate, &ConferenceRendererGate::opened);
    QTRY_COMPARE(m_state->remoteRenderers().size(), 2);
    m_factoryGate = nullptr;
    m_state->rebuild();
    m_state->preinitializeRenderersForParticipants();
    QCOMPARE(m_factoryCalls, 2);

    // Kept when a participant leaves.
    m_participants.removeFirst();
    m_state->rebuild();
    // The renderer is kept for the participant's return; p1 is out of the members list but still
    // in the map.
    QVERIFY(m_state->remoteRenderers().value(u"p1"_s));
}

void TestConferenceScreenState::aFailedRendererIsRetriedByItsTileOnly()
{
    const LogCapture log;
    ConferenceRendererGate gate;
    m_factoryGate = &gate;
    publishConference(CallType::video, CallRole::host);
    m_participants = {member(u"p1"_s, u"Pat"_s)};
    // The gate postpones this failure until the first request has been counted, so the request and
    // its outcome are checked apart.
    m_failOnce.insert(u"p1"_s);
    makeState();
    QCOMPARE(m_factoryCalls, 1);
    QTimer::singleShot(0, &gate, &ConferenceRendererGate::opened);
    QTRY_VERIFY(log.contains(u"[ConferenceScreen] Error initializing renderer"_s));
    m_factoryGate = nullptr;
    // A failed renderer leaves no entry behind, and the text of the exception ends up in the log
    // line.
    QVERIFY(m_state->remoteRenderers().isEmpty());
    QVERIFY(log.contains(u"[ConferenceScreen] Error initializing renderer: no sink for p1"_s));

    m_state->preinitializeRenderersForParticipants();
    // The pass made ahead of the tiles does not repeat a failed request, which keeps it from
    // asking over and over for one that cannot be made. A rebuild does, and the id is no longer in
    // m_failOnce by then.
    QCOMPARE(m_factoryCalls, 1);
    m_state->rebuild(); // the tile's next build
    QCOMPARE(m_factoryCalls, 2);
    QTRY_VERIFY(m_state->remoteRenderers().value(u"p1"_s));
}

void TestConferenceScreenState::streamsFollowTheirVideoTracks()
{
    publishConference(CallType::video, CallRole::host);
    m_participants = {member(u"p1"_s, u"Pat"_s)};
    auto stream = std::make_shared<MediaStream>(u"s1"_s);
    stream->addTrack(track(MediaStreamTrack::Kind::audio));
    m_streams.insert(u"p1"_s, stream);
    makeState();
    QTRY_VERIFY(m_state->remoteRenderers().value(u"p1"_s));
    VideoRenderer *renderer = m_state->remoteRenderers().value(u"p1"_s);
    QVideoSink sink; // what the tile's view hands over
    renderer->initialize(&sink);
    // The stream has audio only and its video track count is 0, so showVideo does not wait for a
    // video track.
    QTRY_VERIFY(m_state->tiles()[0].toMap().value(u"showVideo"_s).toBool());
    QCOMPARE(renderer->srcObject(), stream);
    QCOMPARE(m_state->videoTrackCounts().value(u"p1"_s), 0);

    // The same stream gains a video track: attached again, its pictures shown.
    const auto video = track(MediaStreamTrack::Kind::video);
    stream->addTrack(video);
    m_state->rebuild();
    // The stream object is the same as before, so comparing srcObject() would show no change; the
    // count going from 0 to 1 does.
    QCOMPARE(m_state->videoTrackCounts().value(u"p1"_s), 1);
    // The frame's content is never filled in: only its arrival at the renderer is counted.
    video->deliverFrame(QVideoFrame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_YUV420P)));
    QTRY_COMPARE(renderer->renderedFrames(), 1);

    // The stream goes: detached, its count forgotten, the avatar shown.
    m_streams.clear();
    m_state->rebuild();
    QCOMPARE(renderer->srcObject(), nullptr);
    QVERIFY(!m_state->videoTrackCounts().contains(u"p1"_s));
    QVERIFY(!m_state->tiles()[0].toMap().value(u"showVideo"_s).toBool());
    // Losing the stream detaches the renderer but does not replace it, so a later stream can use
    // the same one.
    QCOMPARE(m_state->remoteRenderers().value(u"p1"_s), renderer);
}

void TestConferenceScreenState::aParticipantWithItsCameraOffShowsNoVideo()
{
    publishConference(CallType::video, CallRole::host);
    m_participants = {member(u"p1"_s, u"Pat"_s)};
    m_participants[0].isCameraOff = true;
    auto stream = std::make_shared<MediaStream>(u"s1"_s);
    stream->addTrack(track(MediaStreamTrack::Kind::video));
    m_streams.insert(u"p1"_s, stream);
    makeState();
    QTRY_VERIFY(m_state->remoteRenderers().value(u"p1"_s));
    // Rebuilt with the renderer ready and the stream in place, so the camera flag is the one thing
    // left that keeps the video away. Clearing it below is enough to bring the video back.
    m_state->rebuild();
    QVERIFY(!m_state->tiles()[0].toMap().value(u"showVideo"_s).toBool());
    m_participants[0].isCameraOff = false;
    m_state->rebuild();
    QVERIFY(m_state->tiles()[0].toMap().value(u"showVideo"_s).toBool());
}

void TestConferenceScreenState::closingReleasesOnlyInitialisedRenderersAfterTheWait()
{
    publishConference(CallType::video, CallRole::host);
    m_participants = {member(u"p1"_s, u"Pat"_s), member(u"p2"_s, u"Quinn"_s)};
    auto stream = std::make_shared<MediaStream>(u"s1"_s);
    stream->addTrack(track(MediaStreamTrack::Kind::video));
    m_streams.insert(u"p1"_s, stream);
    // A wait of 100 ms is long enough to catch the renderers between being detached and being
    // disposed.
    makeState({.rendererRelease = 100ms});
    QTRY_COMPARE(m_state->remoteRenderers().size(), 2);
    m_state->rebuild();
    // QPointers, as the renderers are deleted during the test and the checks below have to see
    // that happen.
    QPointer<VideoRenderer> shown = m_state->remoteRenderers().value(u"p1"_s);
    QPointer<VideoRenderer> unseen = m_state->remoteRenderers().value(u"p2"_s);
    QVideoSink sink;
    // Only p1's renderer gets a sink, which is what sets the two apart when the state closes.
    shown->initialize(&sink);
    QCOMPARE(shown->srcObject(), stream);
    QSignalSpy shownDisposed(shown.data(), &VideoRenderer::disposed);
    QSignalSpy unseenDisposed(unseen.data(), &VideoRenderer::disposed);

    QElapsedTimer sinceClose;
    sinceClose.start();
    // The renderers outlive the state for a while, so their release must not depend on anything
    // the state owned.
    m_state.reset();
    // Detached at once, disposed after the wait.
    QVERIFY(shown);
    QCOMPARE(shown->srcObject(), nullptr);
    QCOMPARE(shownDisposed.size(), 0);
    QTRY_COMPARE(shownDisposed.size(), 1);
    // Allows 5 ms for a timer that fires a little early; a dispose made without the wait would
    // come far sooner.
    QVERIFY(sinceClose.elapsed() >= 95);
    QTRY_VERIFY(!shown);
    // Never initialised: let go without a dispose.
    QTRY_VERIFY(!unseen);
    // The spy keeps what it recorded after its sender is deleted, so its count can still be read
    // here.
    QCOMPARE(unseenDisposed.size(), 0);
}

BREVANT_TEST_MAIN(TestConferenceScreenState)
#include "tst_conference_screen_state.moc"
