#pragma once

#include "core/utils/text_error.h"
#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/rtc_session_description.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DataChannel;
struct PeerConnectionReply;
class MediaStream;
class MediaStreamTrack;
typedef struct _GstElement GstElement;

// A peer connection failed, or was asked for something it cannot do.
class PeerConnectionError : public TextError
{
public:
    using TextError::TextError;
};

enum class RTCPeerConnectionState { new_, connecting, connected, disconnected, failed, closed };
enum class RTCIceGatheringState { new_, gathering, complete };
// "new", "connecting", ...
QString rtcPeerConnectionStateName(RTCPeerConnectionState state);
QString rtcIceGatheringStateName(RTCIceGatheringState state);

struct PeerConnectionConfiguration
{
    // STUN server URLs, "stun:host:port", in order.
    QStringList iceServerUrls;
    // ICE uses 127.0.0.1 only (and no STUN server): nothing leaves the machine.
    bool loopbackOnly = false;
    // The GStreamer description of what plays remote audio.
    QString audioOutput = QStringLiteral("autoaudiosink");
    // When set, remote audio plays through this mixer of the pipeline (a
    // request pad per track) instead of an audioOutput of its own: the local
    // media's speaker, whose echo probe the microphone's echo canceller hears.
    GstElement *audioMixer = nullptr;
};

// One WebRTC peer connection: a webrtcbin in the call's pipeline, with
// bundled media (max-bundle) and RTP and RTCP on one port (webrtcbin always
// muxes them). Remote tracks are decoded in the pipeline: audio to the audio
// output, video to pictures kept for the renderer.
//
// webrtcbin reports on GStreamer's threads; every handler below runs on the
// UI thread, after the GStreamer call that raised it has returned.
class PeerConnection : public QObject
{
    Q_OBJECT

public:
    // Puts a new webrtcbin into `pipeline` (which must outlive the
    // connection) and starts it. Throws PeerConnectionError when GStreamer or
    // webrtcbin is missing.
    PeerConnection(QString peerId, const PeerConnectionConfiguration &configuration, GstElement *pipeline,
                   QObject *parent = nullptr);
    ~PeerConnection() override;

    // "stun://host:port", the form webrtcbin takes, for "stun:host:port";
    // empty for anything that is not a STUN URL.
    static QString webrtcbinStunServer(const QString &url);
    // The DTLS role that `sdp`'s first "a=setup" line states: "active" (the
    // DTLS client), "passive" (the server), else empty.
    static QString dtlsRoleOf(const QString &sdp);
    // `answer` with every "a=setup" line stating `role`.
    static QString withDtlsRole(const QString &answer, const QString &role);

    const QString &peerId() const { return m_peerId; }
    RTCPeerConnectionState connectionState() const { return m_connectionState; }

    // Each completes when webrtcbin has answered, and throws
    // PeerConnectionError with webrtcbin's reason when it refused, or when
    // the connection closes first.
    QCoro::Task<RTCSessionDescription> createOffer();
    QCoro::Task<RTCSessionDescription> createAnswer();
    QCoro::Task<> setLocalDescription(RTCSessionDescription description);
    QCoro::Task<> setRemoteDescription(RTCSessionDescription description);
    // webrtcbin keeps a candidate that comes before the remote description.
    QCoro::Task<> addIceCandidate(RTCIceCandidate candidate);

    // Sends a local track: its bin enters the pipeline (a capture track's is
    // there already), linked to a new webrtcbin input. A track goes to one
    // connection only.
    QCoro::Task<> addTrack(std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream);
    // The ids of the tracks this connection sends.
    const QStringList &senderTrackIds() const { return m_senderTrackIds; }

    // Takes webrtcbin, the local tracks sent and the remote tracks out of the
    // pipeline on a worker thread (stopping them joins GStreamer's threads);
    // no handler runs once it has started. A second close does nothing.
    QCoro::Task<> close();

    std::function<void(const RTCIceCandidate &candidate)> onIceCandidate;
    // `streams` is empty when the remote description names none for the track.
    std::function<void(std::shared_ptr<MediaStreamTrack> track, QList<std::shared_ptr<MediaStream>> streams)> onTrack;
    std::function<void(RTCPeerConnectionState state)> onConnectionStateChange;
    // The channel belongs to this connection (closed with it).
    std::function<void(DataChannel *channel)> onDataChannel;
    std::function<void(RTCIceGatheringState state)> onIceGatheringStateChange;

    // What GStreamer's threads share with the connection.
    struct Shared;

private:
    // webrtcbin's handlers, on GStreamer's threads.
    friend struct PeerConnectionEvents;

    QCoro::Task<RTCSessionDescription> createDescription(bool offer);
    // Emits `signal` ("set-local-description", "set-remote-description").
    QCoro::Task<> applyDescription(const char *signal, RTCSessionDescription description);
    // Waits for webrtcbin's answer to a request made with `promise`, and
    // throws its error.
    QCoro::Task<> awaitReply(std::shared_ptr<PeerConnectionReply> reply);
    std::shared_ptr<PeerConnectionReply> newReply();
    void trackArrived(std::shared_ptr<MediaStreamTrack> track, const QString &streamId);

    QString m_peerId;
    std::shared_ptr<Shared> m_shared;
    RTCPeerConnectionState m_connectionState = RTCPeerConnectionState::new_;
    QStringList m_senderTrackIds;
    QList<std::shared_ptr<MediaStreamTrack>> m_sentTracks;
    QList<std::shared_ptr<MediaStream>> m_remoteStreams;
    bool m_closed = false;
    // Ours once an offer and its answer settled it. An answer to a later
    // offer keeps it: webrtcbin would answer "active" whatever the role, and
    // a remote side that has started the handshake in the other role fails.
    QString m_dtlsRole;
};
