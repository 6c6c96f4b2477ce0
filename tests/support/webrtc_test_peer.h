#pragma once

#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/rtc_session_description.h"
#include "features/webrtc/webrtc_service.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PermissionService;
typedef struct _GstElement GstElement;

// What a media engine under test uses: test sources at 320x240, a scripted
// audio session, sound to a fakesink, and `permissions` for the devices.
WebRTCService::Environment testEngineEnvironment(std::shared_ptr<PermissionService> permissions);
// A conference engine on `api`: the test environment with the microphone and
// the camera allowed, and track subscriptions batched every 100 ms.
std::unique_ptr<WebRTCService> makeConferenceTestEngine(ApiService *api);

class WebRtcTestPeer;
// `engine` (configured) accepts a voice call from `peer`, which calls as
// "u1" with test media and opens "control", and answers its offer; the
// candidates flow both ways from then on. True once the call is connected
// and the channel open on both sides, false after `timeoutMs`.
bool answerTestPeerCall(WebRTCService &engine, WebRtcTestPeer &peer, int timeoutMs);
typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

// A GStreamer pipeline, playing, for the client's peer connections in a test.
class WebRtcTestPipeline
{
public:
    WebRtcTestPipeline();
    ~WebRtcTestPipeline();
    WebRtcTestPipeline(const WebRtcTestPipeline &) = delete;
    WebRtcTestPipeline &operator=(const WebRtcTestPipeline &) = delete;
    GstElement *element() const { return m_pipeline; }
    // How many elements made by `factory` ("audiotestsrc") the pipeline
    // holds, at any depth.
    int countElements(const char *factory) const;

private:
    GstElement *m_pipeline;
};

// The far end of the call media tests, written on plain webrtcbin and
// linked to GStreamer directly (nothing of the client's own media code):
// sends Opus and VP8 from test sources, decodes what arrives and counts it,
// and can open the "control" data channel. ICE is pinned to 127.0.0.1.
// Waits for webrtcbin's answers by blocking: it is a test.
class WebRtcTestPeer : public QObject
{
    Q_OBJECT

public:
    explicit WebRtcTestPeer(QObject *parent = nullptr);
    ~WebRtcTestPeer() override;

    // Sends a test tone and a moving test picture of `size` from now on
    // (sendrecv), with Opus on payload type 111 and VP8 on 96, in stream
    // "peer-stream".
    void addTestMedia(QSize size = QSize(320, 240));
    // Sends one more test track (Opus or VP8) in stream `streamId` through
    // webrtcbin input "sink_<sinkIndex>", its codec preferred on the new
    // transceiver: a track added after the first exchange needs both, or
    // webrtcbin hands it a transceiver already in use. Offer again to send it.
    // A video track's pictures are `videoSize`.
    void addTestTrack(bool video, const QString &streamId, int sinkIndex, QSize videoSize = QSize(320, 240));
    // From now on, what arrives is also handed on, decoded, to the
    // in-process channels "<channel>-video" and "<channel>-audio" (GStreamer's
    // intervideosink and interaudiosink), for another peer's addRelayedTrack.
    void relayDecodedTo(const QString &channel);
    // Like addTestTrack, but sends what the channel "<channel>-video" or
    // "<channel>-audio" carries, encoded again (black or silence until then).
    void addRelayedTrack(bool video, const QString &streamId, int sinkIndex, const QString &channel);
    // Opens a data channel with this label (before the offer).
    void createDataChannel(const QString &label);

    RTCSessionDescription createOffer();
    RTCSessionDescription createAnswer();
    void setRemoteDescription(const RTCSessionDescription &description);
    void addIceCandidate(const RTCIceCandidate &candidate);

    bool isConnected() const;
    bool isDataChannelOpen() const;
    void sendText(const QString &text);
    void sendBinary(const QByteArray &data);
    void closeDataChannel();
    // The text messages that arrived on the data channel, in order.
    QStringList receivedTexts() const;

    qint64 decodedAudioBuffers() const { return m_counts->audio; }
    qint64 decodedVideoFrames() const { return m_counts->video; }
    // The loudness of the last decoded audio buffer: its RMS, full scale 1.
    double decodedAudioRms() const { return m_counts->audioRms; }

    // Each local candidate, on the thread that made the peer.
    std::function<void(const RTCIceCandidate &candidate)> onIceCandidate;

    struct Counts
    {
        std::atomic<qint64> audio = 0;
        std::atomic<qint64> video = 0;
        std::atomic<double> audioRms = 0;
        mutable std::mutex mutex;
        QStringList texts;
        QByteArray relayChannel; // under `mutex`; empty: decoded media goes nowhere else
    };

private:
    RTCSessionDescription createDescription(bool offer);

    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstWebRTCDataChannel *m_channel = nullptr;
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};
