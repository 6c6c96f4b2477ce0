/*
 * Keeps one PeerConnection per peer id, creating it on demand, and routes offers, answers,
 * candidates, tracks and data channels between it and the callbacks set on the manager. Creation
 * comes first: describing or adding candidates for an unknown peer throws, while adding a local
 * stream to one does nothing. The connection, statistics timer, streams and data channel are
 * stored in separate maps under the same peer id, and closing a peer clears its entry in each of
 * them. Many methods are coroutines, so the manager or a connection can be destroyed while one
 * waits; QPointers held across the waits detect that.
 */
#include "features/webrtc/peer_connection_manager.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/webrtc/data_channel.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const auto kPeerConnectionManagerTag = u"PeerConnectionManager"_s;
} // namespace

PeerConnectionManager::PeerConnectionManager(IceServerConfig iceConfig, GstElement *pipeline, CallTimings timings,
                                             QString audioOutput, QObject *parent)
    : QObject(parent)
    , m_iceConfig(std::move(iceConfig))
    , m_pipeline(pipeline)
    , m_timings(timings)
    , m_audioOutput(std::move(audioOutput))
{
}

// Awaits no close. Connections and timers are children of this object, so QObject deletes them; a
// caller that wants the closes awaited runs closeAllConnections first.
PeerConnectionManager::~PeerConnectionManager() = default;

// Built afresh for each new connection, so the mixer in force at creation is the one used. The
// servers' URLs are flattened into one list, in server order.
PeerConnectionConfiguration PeerConnectionManager::connectionConfiguration() const
{
    PeerConnectionConfiguration configuration;
    for (const IceServer &server : m_iceConfig.servers)
        configuration.iceServerUrls.append(server.urls);
    configuration.loopbackOnly = m_iceConfig.loopbackOnly;
    configuration.audioOutput = m_audioOutput;
    configuration.audioMixer = m_audioMixer;
    return configuration;
}

QCoro::Task<PeerConnection *> PeerConnectionManager::createPeerConnectionForPeer(QString peerId)
{
    if (PeerConnection *existing = m_connections.value(peerId)) co_return existing;

    // Made in one step, with no wait: a second request for the same peer
    // finds this connection.
    auto *connection = new PeerConnection(peerId, connectionConfiguration(), m_pipeline, this);
    m_connections.insert(peerId, connection);
    m_peerOrder.append(peerId);
    // Handlers go in before control returns to the event loop, so no event the connection delivers
    // on the UI thread finds them unset.
    installHandlers(connection);

    auto *timer = new QTimer(this);
    timer->setInterval(m_timings.statisticsTick);
    // The callback is looked up on each tick, so it may be set or replaced after the timer has
    // started.
    connect(timer, &QTimer::timeout, this, [this, peerId] {
        if (!onStatsUpdate) return;
        // webrtcbin's own statistics are not read: nothing consumes the values yet.
        onStatsUpdate(peerId,
                      QVariantMap{{u"latency"_s, 0}, {u"jitter"_s, 0}, {u"packetLoss"_s, 0}, {u"bitrate"_s, 0}});
    });
    timer->start();
    m_statsTimers.insert(peerId, timer);
    co_return connection;
}

void PeerConnectionManager::installHandlers(PeerConnection *connection)
{
    // Copied because the handlers below outlive this call and capture it by value.
    const QString peerId = connection->peerId();
    connection->onIceCandidate = [this](const RTCIceCandidate &candidate) {
        if (onIceCandidate) onIceCandidate(candidate);
    };
    connection->onTrack = [this, peerId](std::shared_ptr<MediaStreamTrack> track,
                                         QList<std::shared_ptr<MediaStream>> streams) {
        // A track that comes without a stream stops here: it is logged, and onTrack is not raised
        // for it.
        if (streams.isEmpty()) {
            Logger::warning(u"[PeerConnectionManager] onTrack received but no streams available"_s,
                            kPeerConnectionManagerTag);
            return;
        }
        const std::shared_ptr<MediaStream> stream = streams.first();
        // One stream is kept per peer, so a track arriving in a different stream replaces the
        // earlier entry.
        m_remoteStreams.insert(peerId, stream);
        Logger::info(u"[PeerConnectionManager] onTrack: peer %1, kind %2, stream %3, audio tracks %4, video tracks %5"_s
                         .arg(peerId, track->kindName(), stream->id())
                         .arg(stream->audioTracks().size())
                         .arg(stream->videoTracks().size()),
                     kPeerConnectionManagerTag);
        // The track is moved out here, so the log above, which reads its kind, has to come first.
        if (onTrack) onTrack(std::move(track), stream);
    };
    // Only logs and forwards. A failed or disconnected peer keeps its entries until
    // closeConnection is called for it.
    connection->onConnectionStateChange = [this, peerId](RTCPeerConnectionState state) {
        Logger::info(u"[PeerConnectionManager] Connection state changed: "_s + rtcPeerConnectionStateName(state) +
                         u" for peer: "_s + peerId,
                     kPeerConnectionManagerTag);
        if (onConnectionStateChange) onConnectionStateChange(state);
    };
    connection->onDataChannel = [this, peerId](DataChannel *channel) {
        m_dataChannels.insert(peerId, channel);
        if (onDataChannel) onDataChannel(channel);
    };
    connection->onIceGatheringStateChange = [peerId](RTCIceGatheringState state) {
        Logger::info(u"[PeerConnectionManager] ICE gathering state changed: "_s + rtcIceGatheringStateName(state) +
                         u" for peer: "_s + peerId,
                     kPeerConnectionManagerTag);
    };
}

PeerConnection *PeerConnectionManager::getPeerConnection(const QString &peerId) const
{
    return m_connections.value(peerId);
}

// The throwing counterpart of getPeerConnection. Called inside a coroutine, its error reaches the
// caller when the task is awaited.
PeerConnection *PeerConnectionManager::requireConnection(const QString &peerId) const
{
    PeerConnection *connection = m_connections.value(peerId);
    if (!connection) throw PeerConnectionError(u"Peer connection not found for "_s + peerId);
    return connection;
}

QCoro::Task<> PeerConnectionManager::addLocalStream(QString peerId, std::shared_ptr<MediaStream> stream)
{
    const QPointer<PeerConnection> connection = m_connections.value(peerId);
    if (!connection || !stream) co_return;
    m_localStreams.insert(peerId, stream);
    // A snapshot of what is already sent, which makes repeated calls add only what is new: with
    // "a1" sent and a stream holding "a1" and "v1", only "v1" is added. Audio tracks go before
    // video.
    const QStringList sent = connection->senderTrackIds();
    auto tracks = stream->audioTracks();
    tracks.append(stream->videoTracks());
    for (const auto &track : std::as_const(tracks)) {
        if (sent.contains(track->id())) continue;
        if (!connection) co_return; // closed while a track was added
        co_await connection->addTrack(track, stream);
    }
}

QCoro::Task<RTCSessionDescription> PeerConnectionManager::createOffer(QString peerId)
{
    return createLocalDescription(std::move(peerId), true);
}

QCoro::Task<RTCSessionDescription> PeerConnectionManager::createAnswer(QString peerId)
{
    return createLocalDescription(std::move(peerId), false);
}

// Creates the description and applies it locally before returning it, so the caller only has to
// pass it on to the peer. After the first wait it uses nothing of the manager, only its own copies
// and the guarded connection.
QCoro::Task<RTCSessionDescription> PeerConnectionManager::createLocalDescription(QString peerId, bool offer)
{
    const QPointer<PeerConnection> connection = requireConnection(peerId);
    RTCSessionDescription description;
    if (offer)
        description = co_await connection->createOffer();
    else
        description = co_await connection->createAnswer();
    if (!connection) throw PeerConnectionError(u"Peer connection not found for "_s + peerId);
    co_await connection->setLocalDescription(description);
    co_return description;
}

QCoro::Task<> PeerConnectionManager::setRemoteDescription(QString peerId, RTCSessionDescription description)
{
    co_await requireConnection(peerId)->setRemoteDescription(std::move(description));
}

QCoro::Task<> PeerConnectionManager::addIceCandidate(QString peerId, RTCIceCandidate candidate)
{
    co_await requireConnection(peerId)->addIceCandidate(std::move(candidate));
}

QCoro::Task<> PeerConnectionManager::closeConnection(QString peerId)
{
    const QPointer self(this);
    // Taken out of the map before the first wait, so a timer started for the same peer during the
    // wait is left alone. deleteLater matters because this may be running inside that timer's own
    // callback.
    if (QTimer *timer = m_statsTimers.take(peerId)) {
        timer->stop();
        timer->deleteLater();
    }
    if (const QPointer<PeerConnection> connection = m_connections.value(peerId)) {
        co_await connection->close();
        // Past this point the maps are used again, so the manager must still exist.
        if (!self) co_return;
        // Only this connection: a new one for the peer may have come meanwhile.
        if (m_connections.value(peerId) == connection) {
            m_connections.remove(peerId);
            m_peerOrder.removeOne(peerId);
        }
        // Deferred, since the close may have been started from one of this connection's own
        // handlers, which must return first.
        if (connection) connection->deleteLater();
    }
    m_localStreams.remove(peerId);
    m_remoteStreams.remove(peerId);
    // The contains test tells a null channel from a missing entry: a null one skips the close but
    // is still removed.
    if (const auto channel = m_dataChannels.value(peerId); m_dataChannels.contains(peerId)) {
        try {
            if (channel) co_await channel->close();
        } catch (const std::exception &error) {
            // The error ends here, so the entry is removed all the same and closeAllConnections
            // goes on to the next peer.
            Logger::error(u"Error closing data channel: "_s + errorText(error), kPeerConnectionManagerTag);
        }
        if (!self) co_return;
        m_dataChannels.remove(peerId);
    }
}

QCoro::Task<> PeerConnectionManager::closeAllConnections()
{
    const QPointer self(this);
    // A copy, because each close removes its peer from m_peerOrder: with A and B listed, closing A
    // leaves only B there, yet the loop still reaches B. Peers are closed one after another in
    // creation order, and a peer added meanwhile is not included.
    const QStringList peers = m_peerOrder;
    for (const QString &peerId : peers) {
        co_await closeConnection(peerId);
        if (!self) co_return;
    }
}
