#include "fake_audio_session.h"
#include "fake_permission_service.h"
#include "features/webrtc/media_source_factory.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_manager.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/data_channel.h"
#include "features/webrtc/peer_connection_manager.h"
#include "features/webrtc/video_renderer.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kLocalMediaPeer = u"u3003"_s;
constexpr int kLocalMediaTimeoutMs = 30'000;
// A decoded tone is far above this; silence decodes to (almost) zeros.
constexpr double kAudibleRms = 0.01;
constexpr double kSilentRms = 0.001;
} // namespace

// The microphone and camera streams of a call sent through the client's
// peer connections to a peer on plain webrtcbin, over loopback in a private
// network namespace: what the mute and camera switches do at the far end,
// and the peer's audio playing through the speaker past the echo probe.
class TestLocalMediaCall : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void switchesReachThePeer();
    void captureOutlivesTheConnection();

private:
    QCoro::Task<> connectWithLocalMedia();

    std::unique_ptr<WebRtcTestPipeline> m_pipeline;
    std::unique_ptr<MediaStreamManager> m_media;
    std::unique_ptr<PeerConnectionManager> m_connections;
    std::unique_ptr<WebRtcTestPeer> m_peer;
    QList<std::shared_ptr<MediaStreamTrack>> m_remoteTracks;
};

void TestLocalMediaCall::init()
{
    m_pipeline = std::make_unique<WebRtcTestPipeline>();
    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    permissions->statuses[Permission::camera] = PermissionStatus::granted;
    m_media = std::make_unique<MediaStreamManager>(
        m_pipeline->element(), MediaStreamManager::Platform{.permissions = permissions,
                                                            .audioSession = std::make_shared<FakeAudioSession>(),
                                                            .sources = std::make_shared<MediaSourceFactory>(
                                                                MediaSourceFactory::Capture::test, QSize(320, 240)),
                                                            .audioOutput = u"fakesink sync=false async=false"_s});
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    m_connections = std::make_unique<PeerConnectionManager>(loopback, m_pipeline->element());
    m_connections->setAudioMixer(m_media->speaker());
    m_peer = std::make_unique<WebRtcTestPeer>();
    m_remoteTracks.clear();
    m_connections->onIceCandidate = [this](const RTCIceCandidate &candidate) { m_peer->addIceCandidate(candidate); };
    m_connections->onTrack = [this](std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream>) {
        m_remoteTracks.append(track);
    };
    m_peer->onIceCandidate = [this](const RTCIceCandidate &candidate) {
        auto adding = m_connections->addIceCandidate(kLocalMediaPeer, candidate);
        Q_UNUSED(adding);
    };
}

void TestLocalMediaCall::cleanup()
{
    runTask(m_connections->closeAllConnections());
    m_media->stopStreams();
    runTask(m_media->stopped());
    m_connections.reset();
    m_media.reset();
    m_peer.reset();
    m_pipeline.reset();
}

// As the engine places a video call: audio, the speaker, video, then the offer.
QCoro::Task<> TestLocalMediaCall::connectWithLocalMedia()
{
    const auto audio = co_await m_media->createAudioStream();
    co_await m_media->setSpeakerOn(true);
    const auto video = co_await m_media->createVideoStream();
    co_await m_connections->createPeerConnectionForPeer(kLocalMediaPeer);
    co_await m_connections->addLocalStream(kLocalMediaPeer, audio);
    co_await m_connections->addLocalStream(kLocalMediaPeer, video);
    const RTCSessionDescription offer = co_await m_connections->createOffer(kLocalMediaPeer);
    m_peer->setRemoteDescription(offer);
    co_await m_connections->setRemoteDescription(kLocalMediaPeer, m_peer->createAnswer());
}

void TestLocalMediaCall::switchesReachThePeer()
{
    m_peer->addTestMedia();
    runTask(connectWithLocalMedia());
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedVideoFrames() > 5 && m_peer->decodedAudioRms() > kAudibleRms,
                             kLocalMediaTimeoutMs);
    // The peer's audio is decoded and played through the speaker.
    QTRY_VERIFY_WITH_TIMEOUT(m_remoteTracks.size() == 2, kLocalMediaTimeoutMs);
    const auto remoteAudio = m_connections->remoteStream(kLocalMediaPeer)->audioTracks().first();
    QTRY_VERIFY_WITH_TIMEOUT(remoteAudio->decodedCount() > 5, kLocalMediaTimeoutMs);
    // And its pictures reach a renderer.
    QVideoSink sink;
    VideoRenderer renderer;
    renderer.initialize(&sink);
    renderer.setSrcObject(m_connections->remoteStream(kLocalMediaPeer));
    QTRY_VERIFY_WITH_TIMEOUT(renderer.renderedFrames() > 3, kLocalMediaTimeoutMs);
    QCOMPARE(renderer.videoSize(), QSize(320, 240));
    QCOMPARE(sink.videoFrame().pixelFormat(), QVideoFrameFormat::Format_YUV420P);

    // Muted: the peer goes on receiving, silence.
    m_media->toggleAudio();
    QVERIFY(!m_media->isAudioEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedAudioRms() < kSilentRms, kLocalMediaTimeoutMs);
    const qint64 audioBuffers = m_peer->decodedAudioBuffers();
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedAudioBuffers() > audioBuffers + 10, kLocalMediaTimeoutMs);
    QVERIFY(m_peer->decodedAudioRms() < kSilentRms);

    // Camera off: the pictures stop once those under way (the peer's jitter
    // buffer holds a few hundred milliseconds) have arrived.
    m_media->toggleVideo();
    QVERIFY(!m_media->isVideoEnabled());
    qint64 lastCount = -1;
    QElapsedTimer unchanged;
    const auto stopped = [&] {
        if (const qint64 count = m_peer->decodedVideoFrames(); count != lastCount) {
            lastCount = count;
            unchanged.restart();
        }
        return unchanged.elapsed() >= 400; // 12 pictures at 30 per second
    };
    QTRY_VERIFY_WITH_TIMEOUT(stopped(), kLocalMediaTimeoutMs);
    const qint64 frames = m_peer->decodedVideoFrames();
    QTest::qWait(700); // proving an absence takes time
    QCOMPARE(m_peer->decodedVideoFrames(), frames);

    // Both back.
    m_media->toggleAudio();
    m_media->toggleVideo();
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedAudioRms() > kAudibleRms, kLocalMediaTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedVideoFrames() > frames + 5, kLocalMediaTimeoutMs);
}

void TestLocalMediaCall::captureOutlivesTheConnection()
{
    runTask(connectWithLocalMedia());
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedVideoFrames() > 5, kLocalMediaTimeoutMs);
    runTask(m_connections->closeConnection(kLocalMediaPeer));
    // The camera's preview goes on, and the streams can be sent again.
    const auto camera = m_media->localVideoStream()->videoTracks().first();
    const qint64 previews = camera->decodedCount();
    QTRY_VERIFY_WITH_TIMEOUT(camera->decodedCount() > previews + 5, kLocalMediaTimeoutMs);
    QCOMPARE(m_pipeline->countElements("videotestsrc"), 1);
    QCOMPARE(m_pipeline->countElements("audiotestsrc"), 1);
    runTask(m_connections->createPeerConnectionForPeer(kLocalMediaPeer));
    runTask(m_connections->addLocalStream(kLocalMediaPeer, m_media->localAudioStream()));
    QCOMPARE(m_connections->getPeerConnection(kLocalMediaPeer)->senderTrackIds().size(), 1);
}

BREVANT_TEST_GUILESS_MAIN(TestLocalMediaCall)
#include "tst_local_media_call.moc"
