#pragma once

#include "features/webrtc/call_timings.h"
#include "features/webrtc/ice_server_config.h"
#include "features/webrtc/peer_connection.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class DataChannel;
class MediaStream;
class MediaStreamTrack;
class QTimer;
typedef struct _GstElement GstElement;

// The media engine's peer connections, one per remote peer id (the other
// user in a one-to-one call, the room id towards the forwarding unit), all in
// the one pipeline the engine gives it. Remembers per peer the local stream
// sent and the remote stream received, ticks each connection's statistics,
// and closes connections. Every callback runs on the UI thread.
class PeerConnectionManager : public QObject
{
    Q_OBJECT

public:
    // `pipeline` must outlive the manager. `audioOutput`: what plays remote audio.
    PeerConnectionManager(IceServerConfig iceConfig, GstElement *pipeline, CallTimings timings = {},
                          QString audioOutput = QStringLiteral("autoaudiosink"), QObject *parent = nullptr);
    ~PeerConnectionManager() override;

    // The configuration every new connection gets.
    PeerConnectionConfiguration connectionConfiguration() const;
    // Remote audio of connections made from now on plays through `mixer`
    // (MediaStreamManager::speaker(), which must outlive them) instead of
    // the audio output. Null: the audio output.
    void setAudioMixer(GstElement *mixer) { m_audioMixer = mixer; }

    // The peer's connection, made (and its statistics tick started) when
    // there is none. Throws PeerConnectionError when webrtcbin cannot be made.
    QCoro::Task<PeerConnection *> createPeerConnectionForPeer(QString peerId);
    PeerConnection *getPeerConnection(const QString &peerId) const;
    // Sends the stream's audio tracks, then its video tracks, that the
    // connection does not send yet; nothing without a connection.
    QCoro::Task<> addLocalStream(QString peerId, std::shared_ptr<MediaStream> stream);
    // Each sets the description it makes as the local one, and returns it.
    QCoro::Task<RTCSessionDescription> createOffer(QString peerId);
    QCoro::Task<RTCSessionDescription> createAnswer(QString peerId);
    QCoro::Task<> setRemoteDescription(QString peerId, RTCSessionDescription description);
    QCoro::Task<> addIceCandidate(QString peerId, RTCIceCandidate candidate);
    QCoro::Task<> closeConnection(QString peerId);
    QCoro::Task<> closeAllConnections();

    std::shared_ptr<MediaStream> localStream(const QString &peerId) const { return m_localStreams.value(peerId); }
    std::shared_ptr<MediaStream> remoteStream(const QString &peerId) const { return m_remoteStreams.value(peerId); }
    DataChannel *dataChannel(const QString &peerId) const { return m_dataChannels.value(peerId); }
    QStringList peerIds() const { return m_peerOrder; }
    // The peers whose statistics tick runs.
    QStringList statisticsPeers() const { return m_statsTimers.keys(); }

    // Five callbacks, set by the engine; an absent one drops its event.
    std::function<void(const RTCIceCandidate &candidate)> onIceCandidate;
    std::function<void(std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream)> onTrack;
    std::function<void(RTCPeerConnectionState state)> onConnectionStateChange;
    std::function<void(DataChannel *channel)> onDataChannel;
    // {"latency", "jitter", "packetLoss", "bitrate"}
    std::function<void(const QString &peerId, const QVariantMap &stats)> onStatsUpdate;

private:
    void installHandlers(PeerConnection *connection);
    PeerConnection *requireConnection(const QString &peerId) const;
    // Creates the offer or the answer and sets it as the local description.
    QCoro::Task<RTCSessionDescription> createLocalDescription(QString peerId, bool offer);

    IceServerConfig m_iceConfig;
    GstElement *m_pipeline;
    CallTimings m_timings;
    QString m_audioOutput;
    GstElement *m_audioMixer = nullptr;
    QHash<QString, PeerConnection *> m_connections;
    // Insertion order of m_connections.
    QStringList m_peerOrder;
    QHash<QString, std::shared_ptr<MediaStream>> m_localStreams;
    QHash<QString, std::shared_ptr<MediaStream>> m_remoteStreams;
    QHash<QString, QPointer<DataChannel>> m_dataChannels;
    QHash<QString, QTimer *> m_statsTimers;
};
