/*
 * Connects the client's connection manager to a second peer in the same process and checks what
 * reaches each side. wire joins the two: ICE candidates go straight from one to the other, and a
 * channel opened by the peer goes on to the data channel manager. The connectAs helpers then carry
 * the offer and the answer across by hand, in either direction. Tracks, states, statistics and
 * messages are only recorded by the callbacks; the tests poll these records, since media and
 * channels come up in the background. Whatever the peer is to send has to be added to it before
 * the descriptions are exchanged.
 */
#include "features/webrtc/data_channel.h"
#include "features/webrtc/data_channel_manager.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/peer_connection.h"
#include "features/webrtc/peer_connection_manager.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const auto kPeer = u"u2002"_s;
// An upper limit, not a delay: the polling macros return as soon as their condition holds.
constexpr int kMediaTimeoutMs = 30'000;
// Short enough for several ticks to fit into a fraction of a second, both when a test waits for
// them and when it proves that they have stopped.
constexpr auto kFastStatisticsTick = 40ms;
const auto kMuteAudioText = u"{\"type\":\"muteAudio\",\"timestamp\":1700000000000}"_s;

// Both sources are live, so they produce at the pace of a real microphone and camera. The video's
// 320x240 is the client's own picture size.
std::shared_ptr<MediaStream> localTestStream(const QString &id)
{
    auto stream = std::make_shared<MediaStream>(id);
    stream->addTrack(MediaStreamTrack::createLocal(MediaStreamTrack::Kind::audio, u"audiotestsrc is-live=true"_s));
    stream->addTrack(MediaStreamTrack::createLocal(
        MediaStreamTrack::Kind::video,
        u"videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=15/1"_s));
    return stream;
}

int mediaLineCount(const QString &sdp, const QString &kind)
{
    // The space after the kind makes this match the media lines themselves: "m=video " is counted
    // once for each video section, whatever port follows.
    return int(sdp.count(u"m="_s + kind + u' '));
}
} // namespace

// The client's peer connections against a peer on plain webrtcbin, over
// loopback in a private network namespace: Opus and VP8 both ways, the
// remote "control" channel, the statistics tick, closing. Every callback must
// arrive on the UI thread.
class TestPeerConnectionManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mediaFlowsBothWays_data();
    void mediaFlowsBothWays();
    void aLaterAnswerKeepsTheDtlsRole_data();
    void aLaterAnswerKeepsTheDtlsRole();
    void trackWithoutStreamIsIgnored();
    void samePeerIdGivesSameConnectionAndOneTimer();
    void localTracksAreSentOnce();
    void missingConnectionFails();
    void controlChannelCarriesJsonObjects();
    void sendingNeedsAnOpenChannel();

private:
    // The manager's callbacks, recorded; `offThread` notes one off the UI thread.
    void wire();
    void exchangeCandidates();
    void noteThread()
    {
        // Called from the callbacks, where a failed check would leave just the callback and not
        // the test. So it sets a flag that stays set, and cleanup checks it.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) m_offThread = true;
    }
    // The stream is taken by value: the coroutine keeps its own reference while it is suspended,
    // even when the caller passed a temporary.
    QCoro::Task<> connectAsOfferer(std::shared_ptr<MediaStream> local);
    // Takes a null stream as well; the client then answers without sending media of its own, as
    // the data channel tests do.
    QCoro::Task<> connectAsAnswerer(std::shared_ptr<MediaStream> local);

    std::unique_ptr<WebRtcTestPipeline> m_pipeline;
    std::unique_ptr<PeerConnectionManager> m_manager;
    std::unique_ptr<DataChannelManager> m_channels;
    std::unique_ptr<WebRtcTestPeer> m_peer;
    bool m_offThread = false;
    QList<std::pair<std::shared_ptr<MediaStreamTrack>, std::shared_ptr<MediaStream>>> m_tracks;
    // The whole history and not just the latest state, so that a test can ask whether a state was
    // reached as well as how things stand now.
    QList<RTCPeerConnectionState> m_states;
    QStringList m_statsPeers;
    QList<QVariantMap> m_messages;
};

void TestPeerConnectionManager::init()
{
    m_pipeline = std::make_unique<WebRtcTestPipeline>();
    IceServerConfig loopback;
    // Keeps ICE to the loopback addresses, so the test needs neither a network nor a server.
    loopback.loopbackOnly = true;
    CallTimings timings;
    timings.statisticsTick = kFastStatisticsTick;
    // With sync=false the fake sink takes the sound as it comes and does not wait for the clock.
    m_manager = std::make_unique<PeerConnectionManager>(loopback, m_pipeline->element(), timings,
                                                        u"fakesink sync=false async=false"_s);
    m_channels = std::make_unique<DataChannelManager>();
    m_peer = std::make_unique<WebRtcTestPeer>();
    // Qt Test uses one object for all the tests, so what the last one recorded has to be cleared
    // by hand.
    m_offThread = false;
    m_tracks.clear();
    m_states.clear();
    m_statsPeers.clear();
    m_messages.clear();
    // Comes last, because it sets callbacks on the manager, the channels and the peer, which must
    // all exist by then.
    wire();
}

void TestPeerConnectionManager::cleanup()
{
    // Closing comes before the thread check, so that a callback fired by the closing itself is
    // covered too.
    runTask(m_manager->closeAllConnections());
    QVERIFY(!m_offThread);
    // The channel manager was handed plain pointers to the connections' channels, so it is let go
    // before the manager they came from.
    m_channels.reset();
    m_manager.reset();
    m_peer.reset();
    m_pipeline.reset();
}

void TestPeerConnectionManager::wire()
{
    m_manager->onIceCandidate = [this](const RTCIceCandidate &candidate) {
        noteThread();
        m_peer->addIceCandidate(candidate);
    };
    m_manager->onTrack = [this](std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream) {
        noteThread();
        m_tracks.append({track, stream});
    };
    m_manager->onConnectionStateChange = [this](RTCPeerConnectionState state) {
        noteThread();
        m_states.append(state);
    };
    m_manager->onDataChannel = [this](DataChannel *channel) {
        noteThread();
        // Attached right in the callback, so that no message can arrive between the announcement
        // of the channel and the moment someone listens to it.
        m_channels->attachDataChannel(channel);
    };
    m_manager->onStatsUpdate = [this](const QString &peerId, const QVariantMap &stats) {
        noteThread();
        // A QVariantMap keeps its keys sorted, so the list can be compared in alphabetical order.
        // It fails on an extra key as well as on a missing one.
        QCOMPARE(stats.keys(), (QStringList{u"bitrate"_s, u"jitter"_s, u"latency"_s, u"packetLoss"_s}));
        m_statsPeers.append(peerId);
    };
    m_channels->onMessage = [this](const QVariantMap &message) {
        noteThread();
        m_messages.append(message);
    };
    m_peer->onIceCandidate = [this](const RTCIceCandidate &candidate) {
        // The callback cannot await. A QCoro task starts running when it is called and goes on
        // after its handle is dropped; the variable just keeps the compiler from complaining about
        // the unused result.
        auto adding = m_manager->addIceCandidate(kPeer, candidate);
        Q_UNUSED(adding);
    };
}

QCoro::Task<> TestPeerConnectionManager::connectAsOfferer(std::shared_ptr<MediaStream> local)
{
    co_await m_manager->createPeerConnectionForPeer(kPeer);
    // The tracks have to be there before createOffer, because the offer describes what has been
    // added up to then.
    co_await m_manager->addLocalStream(kPeer, local);
    const RTCSessionDescription offer = co_await m_manager->createOffer(kPeer);
    m_peer->setRemoteDescription(offer);
    // The peer can answer only once it has the client's offer.
    const RTCSessionDescription answer = m_peer->createAnswer();
    co_await m_manager->setRemoteDescription(kPeer, answer);
}

QCoro::Task<> TestPeerConnectionManager::connectAsAnswerer(std::shared_ptr<MediaStream> local)
{
    // The peer offers before the client has a connection at all, as with an incoming call. The
    // connection must then exist before the offer is set on it, or setRemoteDescription throws.
    const RTCSessionDescription offer = m_peer->createOffer();
    co_await m_manager->createPeerConnectionForPeer(kPeer);
    if (local) co_await m_manager->addLocalStream(kPeer, local);
    co_await m_manager->setRemoteDescription(kPeer, offer);
    const RTCSessionDescription answer = co_await m_manager->createAnswer(kPeer);
    m_peer->setRemoteDescription(answer);
}

void TestPeerConnectionManager::mediaFlowsBothWays_data()
{
    QTest::addColumn<bool>("clientOffers");
    QTest::newRow("the client offers") << true;
    QTest::newRow("the peer offers") << false;
}

void TestPeerConnectionManager::mediaFlowsBothWays()
{
    QFETCH(bool, clientOffers);
    // Before either helper runs, so that the peer's offer, or its answer, includes its sound and
    // picture.
    m_peer->addTestMedia();
    const auto local = localTestStream(u"local-stream"_s);
    runTask(clientOffers ? connectAsOfferer(local) : connectAsAnswerer(local));

    // Asks whether the state has been reached at some point, so a further change before the poll
    // does not matter.
    QTRY_VERIFY_WITH_TIMEOUT(m_states.contains(RTCPeerConnectionState::connected), kMediaTimeoutMs);
    // Each side decodes both kinds.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedAudioBuffers() > 5 && m_peer->decodedVideoFrames() > 5, kMediaTimeoutMs);
    // One track event for each kind. Both name the same stream, which is why a single remote
    // stream holds an audio and a video track below.
    QTRY_COMPARE_WITH_TIMEOUT(m_tracks.size(), 2, kMediaTimeoutMs);
    const std::shared_ptr<MediaStream> remote = m_manager->remoteStream(kPeer);
    QVERIFY(remote);
    QCOMPARE(remote->id(), u"peer-stream"_s);
    QCOMPARE(remote->audioTracks().size(), 1);
    QCOMPARE(remote->videoTracks().size(), 1);
    const auto audio = remote->audioTracks().first();
    const auto video = remote->videoTracks().first();
    QTRY_VERIFY_WITH_TIMEOUT(audio->decodedCount() > 5 && video->decodedCount() > 5, kMediaTimeoutMs);
    // Decoded pictures stay I420 for the renderer.
    QCOMPARE(video->lastVideoFrame().size(), QSize(320, 240));
    QCOMPARE(video->lastVideoFrame().pixelFormat(), QVideoFrameFormat::Format_YUV420P);
    // The stream that was added comes back itself, not a copy of it.
    QCOMPARE(m_manager->localStream(kPeer), local);
}

void TestPeerConnectionManager::aLaterAnswerKeepsTheDtlsRole_data()
{
    QTest::addColumn<bool>("clientOffers");
    QTest::addColumn<QString>("role");
    // webrtcbin answers "active": the client offering first is the DTLS server.
    QTest::newRow("the client offered first") << true << u"passive"_s;
    QTest::newRow("the peer offered first") << false << u"active"_s;
}

void TestPeerConnectionManager::aLaterAnswerKeepsTheDtlsRole()
{
    QFETCH(bool, clientOffers);
    QFETCH(QString, role);
    m_peer->addTestMedia();
    runTask(clientOffers ? connectAsOfferer(localTestStream(u"local-stream"_s))
                         : connectAsAnswerer(localTestStream(u"local-stream"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(m_states.contains(RTCPeerConnectionState::connected), kMediaTimeoutMs);

    // The peer offers again, leaving the role open ("actpass", as other
    // stacks re-offer): the answer keeps the association's role, and the
    // media goes on over it.
    RTCSessionDescription offer = m_peer->createOffer();
    // Whichever fixed role the peer's offer carries is opened up; a line that already says
    // "actpass" is left as it is.
    offer.sdp = offer.sdp->replace(u"a=setup:active"_s, u"a=setup:actpass"_s)
                    .replace(u"a=setup:passive"_s, u"a=setup:actpass"_s);
    runTask(m_manager->setRemoteDescription(kPeer, offer));
    const RTCSessionDescription answer = runTask(m_manager->createAnswer(kPeer));
    // Looks for the opposite role anywhere in the answer, since each media section can carry its
    // own setup line. With "active" expected, one "a=setup:passive" is enough to fail.
    QVERIFY2(!answer.sdp->contains(u"a=setup:"_s + (role == u"active"_s ? u"passive"_s : u"active"_s)),
             qPrintable(*answer.sdp));
    QCOMPARE(PeerConnection::dtlsRoleOf(*answer.sdp), role);
    m_peer->setRemoteDescription(answer);
    // Counted after the new answer is set, so the frames that follow were decoded after the
    // renegotiation. From 40, for example, the next line waits for the 46th.
    const qint64 decoded = m_peer->decodedVideoFrames();
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedVideoFrames() > decoded + 5, kMediaTimeoutMs);
    // The last state rather than any state: the new offer must not leave the connection in another
    // one.
    QCOMPARE(m_states.last(), RTCPeerConnectionState::connected);
}

void TestPeerConnectionManager::trackWithoutStreamIsIgnored()
{
    LogCapture logs;
    m_peer->addTestMedia();
    // An offer that names no stream for its tracks (webrtcbin always names one).
    RTCSessionDescription offer = m_peer->createOffer();
    QStringList lines = offer.sdp->split(u"\r\n"_s);
    // The stream is named in two forms: in lines that start with "a=msid", which takes in
    // "a=msid-semantic", and after " msid:" within other attribute lines. Both have to go, or the
    // stream could still be found.
    lines.removeIf([](const QString &line) { return line.startsWith(u"a=msid"_s) || line.contains(u" msid:"_s); });
    offer.sdp = lines.join(u"\r\n"_s);
    runTask(m_manager->createPeerConnectionForPeer(kPeer));
    runTask(m_manager->addLocalStream(kPeer, localTestStream(u"local-stream"_s)));
    runTask(m_manager->setRemoteDescription(kPeer, offer));
    m_peer->setRemoteDescription(runTask(m_manager->createAnswer(kPeer)));
    // The media flows, but a track event that names no stream reaches no one.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedAudioBuffers() > 5 && m_peer->decodedVideoFrames() > 5, kMediaTimeoutMs);
    // The log line is the one positive sign that the track events did arrive; without it the empty
    // list below would prove little.
    QTRY_VERIFY_WITH_TIMEOUT(logs.contains(u"[PeerConnectionManager] onTrack received but no streams available"_s),
                             kMediaTimeoutMs);
    QVERIFY(m_tracks.isEmpty());
    QVERIFY(!m_manager->remoteStream(kPeer));
}

void TestPeerConnectionManager::samePeerIdGivesSameConnectionAndOneTimer()
{
    PeerConnection *first = runTask(m_manager->createPeerConnectionForPeer(kPeer));
    PeerConnection *second = runTask(m_manager->createPeerConnectionForPeer(kPeer));
    QCOMPARE(second, first);
    QCOMPARE(m_manager->getPeerConnection(kPeer), first);
    // One entry after two calls: asking again for a known peer must not start a second timer.
    QCOMPARE(m_manager->statisticsPeers(), QStringList{kPeer});
    QTRY_VERIFY(m_statsPeers.size() >= 3);
    // Every recorded tick carries the id of this peer, so both counts are equal.
    QCOMPARE(m_statsPeers.count(kPeer), m_statsPeers.size());

    // Closing stops every tick of the peer (a second timer would go on), and
    // an unknown peer closes quietly.
    runTask(m_manager->closeConnection(kPeer));
    runTask(m_manager->closeConnection(u"nobody"_s));
    QVERIFY(!m_manager->getPeerConnection(kPeer));
    const qsizetype ticks = m_statsPeers.size();
    // Six ticks of 40 ms make 240 ms, in which a timer that was still running would have shown
    // itself several times.
    QTest::qWait(int(6 * kFastStatisticsTick.count())); // proving an absence takes time
    QCOMPARE(m_statsPeers.size(), ticks);

    // Without the callback the tick makes nothing.
    m_manager->onStatsUpdate = nullptr;
    runTask(m_manager->createPeerConnectionForPeer(kPeer));
    QTest::qWait(int(3 * kFastStatisticsTick.count()));
    QCOMPARE(m_statsPeers.size(), ticks);
}

void TestPeerConnectionManager::localTracksAreSentOnce()
{
    const auto local = localTestStream(u"local-stream"_s);
    // Unlike the offer, answer and candidate calls, this one returns without an error when the
    // peer has no connection, and it does not remember the stream for later.
    runTask(m_manager->addLocalStream(kPeer, local)); // no connection yet: nothing
    QVERIFY(!m_manager->localStream(kPeer));

    PeerConnection *connection = runTask(m_manager->createPeerConnectionForPeer(kPeer));
    runTask(m_manager->addLocalStream(kPeer, local));
    // The same two tracks again: the senders stay at 2 and do not grow to 4.
    runTask(m_manager->addLocalStream(kPeer, local));
    QCOMPARE(connection->senderTrackIds().size(), 2);
    // Audio first, then video.
    QCOMPARE(connection->senderTrackIds().first(), local->audioTracks().first()->id());

    auto camera = std::make_shared<MediaStream>(u"camera-stream"_s);
    camera->addTrack(MediaStreamTrack::createLocal(MediaStreamTrack::Kind::video, u"videotestsrc is-live=true"_s));
    runTask(m_manager->addLocalStream(kPeer, camera));
    // localStream gives the stream that was added last, but the senders of the earlier one stay: 2
    // and 1 make 3.
    QCOMPARE(m_manager->localStream(kPeer), camera);
    QCOMPARE(connection->senderTrackIds().size(), 3);

    // One media line per track, each kind on its own payload type.
    const QString sdp = runTask(m_manager->createOffer(kPeer)).sdp.value_or(QString());
    QCOMPARE(mediaLineCount(sdp, u"audio"_s), 1);
    QCOMPARE(mediaLineCount(sdp, u"video"_s), 2);
    // Port 9 is the usual placeholder in an offer whose addresses follow as ICE candidates.
    QVERIFY2(sdp.contains(u"m=audio 9 UDP/TLS/RTP/SAVPF 111"_s), qPrintable(sdp));
    // Bundled: every line after the first rides on its transport (port 0).
    QVERIFY2(sdp.contains(QRegularExpression(u"m=video \\d+ UDP/TLS/RTP/SAVPF 96\r\n"_s)), qPrintable(sdp));
    QVERIFY(sdp.contains(u"a=rtcp-mux"_s));
    QVERIFY(sdp.contains(u"a=group:BUNDLE"_s));
}

void TestPeerConnectionManager::missingConnectionFails()
{
    const QString expected = u"Peer connection not found for nobody"_s;
    // Turns a failed task into its message. A task that succeeds gives an empty string, which does
    // not match the expected text. The task is moved on because it cannot be copied.
    const auto failure = [](QCoro::Task<> task) -> QString {
        try {
            runTask(std::move(task));
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    };
    // createOffer yields a description, so it is wrapped to fit the parameter type of the helper.
    // The lambdas have names because a coroutine lambda reads its captures from the lambda object,
    // which must still exist while it runs.
    const auto offer = [this]() -> QCoro::Task<> { co_await m_manager->createOffer(u"nobody"_s); };
    const auto answer = [this]() -> QCoro::Task<> { co_await m_manager->createAnswer(u"nobody"_s); };
    QCOMPARE(failure(offer()), expected);
    QCOMPARE(failure(answer()), expected);
    // The description is empty, yet the error names the peer: a missing connection is reported
    // first.
    QCOMPARE(failure(m_manager->setRemoteDescription(u"nobody"_s, {})), expected);
    QCOMPARE(failure(m_manager->addIceCandidate(u"nobody"_s, {})), expected);
    // A failed call must not leave a connection behind for the unknown id.
    QVERIFY(m_manager->peerIds().isEmpty());
}

void TestPeerConnectionManager::controlChannelCarriesJsonObjects()
{
    // Opened before the peer makes its offer, so that the offer already has a section for data.
    // There is no other media in this connection.
    m_peer->createDataChannel(u"control"_s);
    runTask(connectAsAnswerer(nullptr));
    // Waits for both ends, since either one can be ready before the other.
    QTRY_VERIFY_WITH_TIMEOUT(m_channels->hasChannel() && m_peer->isDataChannelOpen(), kMediaTimeoutMs);
    QVERIFY(m_manager->dataChannel(kPeer));

    m_peer->sendText(kMuteAudioText);
    // Of the six frames sent, the two arrays and the broken text are dropped, which leaves three:
    // the text object, the same object in binary and the last one. The last frame is a valid
    // object, so once it has arrived the dropped ones before it have been dealt with.
    m_peer->sendText(u"[1,2,3]"_s);
    m_peer->sendText(u"not json"_s);
    m_peer->sendBinary(kMuteAudioText.toLatin1());
    m_peer->sendBinary("[\"muteVideo\"]");
    m_peer->sendText(u"{\"type\":\"unmuteAudio\"}"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 3, kMediaTimeoutMs);
    QCOMPARE(m_messages.at(0).value(u"type"_s).toString(), u"muteAudio"_s);
    QCOMPARE(m_messages.at(1), m_messages.at(0)); // binary, the same object
    QCOMPARE(m_messages.at(2).value(u"type"_s).toString(), u"unmuteAudio"_s);

    // This side's control frame as one JSON text.
    runTask(m_channels->sendControlMessage(SignalType::muteVideo));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->receivedTexts().size(), 1, kMediaTimeoutMs);
    const QString frame = m_peer->receivedTexts().first();
    // Accepts either key first, but no blanks: the frame has to be compact JSON.
    QVERIFY2(frame.startsWith(u"{\"timestamp\":"_s) || frame.startsWith(u"{\"type\":\"muteVideo\""_s),
             qPrintable(frame));
    QVERIFY(frame.contains(u"\"type\":\"muteVideo\""_s));
}

void TestPeerConnectionManager::sendingNeedsAnOpenChannel()
{
    // Takes the channel's own error type and no other, so an unexpected exception fails the test
    // instead of passing for a refusal.
    const auto failure = [this](QCoro::Task<> task) -> QString {
        try {
            runTask(std::move(task));
        } catch (const DataChannelError &error) {
            return error.message();
        }
        return {};
    };
    QVERIFY(!m_channels->hasChannel());
    // With no channel attached the error says "not found". The closed channel at the end gives
    // "not open", so a caller can tell the two cases apart.
    QCOMPARE(failure(m_channels->sendControlMessage(SignalType::muteAudio)), u"Data channel not found: control"_s);

    m_peer->createDataChannel(u"control"_s);
    runTask(connectAsAnswerer(nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(m_channels->hasChannel() && m_peer->isDataChannelOpen(), kMediaTimeoutMs);
    m_peer->closeDataChannel();
    // The peer closes its end, and the client learns of it later, so the client's own state is
    // polled. The closed channel can still be reached through the manager.
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->dataChannel(kPeer)->state() == DataChannel::State::closed, kMediaTimeoutMs);
    QCOMPARE(failure(m_channels->sendMessage({{u"type"_s, u"muteAudio"_s}})), u"Data channel is not open: control"_s);
}

BREVANT_TEST_GUILESS_MAIN(TestPeerConnectionManager)
#include "tst_peer_connection_manager.moc"
