#pragma once

#include "core/utils/shared_result.h"
#include "features/webrtc/call_timings.h"
#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/sfu_peer_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class ApiService;
class QWebSocket;

// The signalling channel of one conference to the selective forwarding unit:
// a WebSocket of its own at the server's conference endpoint, apart from the
// main socket. Frames are plain JSON text, neither sealed nor queued, and
// the socket is never reopened: a conference whose socket drops is over as
// far as this service is concerned, and its owner decides what follows.
//
// It writes {"type", "roomId", "payload"} frames and turns the unit's
// {"type", "senderId", "payload"} frames into calls of the twelve callbacks.
// A frame it cannot read is logged and dropped; the next one is read as usual.
// The WebRTC service makes one per conference and disposes of it when it
// leaves.
class SfuSignalingService : public QObject
{
    Q_OBJECT

public:
    using RoomCallback = std::function<void(const QString &roomId)>;
    using PeerListCallback = std::function<void(const QList<SfuPeerInfo> &peers)>;
    using ParticipantCallback = std::function<void(const SfuParticipantInfo &participant)>;
    using PeerCallback = std::function<void(const QString &peerId)>;
    using TrackAvailableCallback =
        std::function<void(const QString &trackId, const QString &kind, const QString &ownerId)>;
    using TrackRemovedCallback = std::function<void(const QString &trackId, const QString &ownerId)>;
    using SdpCallback = std::function<void(const QString &sdp)>;
    using CandidateCallback = std::function<void(const RTCIceCandidate &candidate)>;
    using ErrorCallback = std::function<void(const QString &message)>;

    // For the signed-in user; `userName` and `userAvatar` are "" when the
    // owner knows none. The address comes from the process ApiService.
    SfuSignalingService(QString userId, QString userName, QString userAvatar, QObject *parent = nullptr);
    SfuSignalingService(QString userId, QString userName, QString userAvatar, ApiService &api, CallTimings timings,
                        QObject *parent = nullptr);
    ~SfuSignalingService() override;

    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    const QString &userAvatar() const { return m_userAvatar; }
    // Set by a successful connect; "" before.
    const QString &roomId() const { return m_roomId; }
    bool isConnected() const { return m_isConnected; }
    // A socket was opened and not yet disposed of.
    bool hasChannel() const { return m_socket != nullptr; }

    // Opens the conference socket for `roomId` and returns once it is open.
    // A socket that fails, or is not open within the ready limit, fails the
    // call; the service then stays unconnected, its socket kept until
    // dispose(). Call it once.
    QCoro::Task<> connect(QString conversationId, QString roomId, QString token);
    // Stops hearing the socket, closes it and forgets it. onDisconnected is
    // not called; roomId and the callbacks stay. Safe to call again.
    void dispose();

    // The address connect() opens: the conference endpoint with userId,
    // token, roomId, peerId, conversationId, userName and userAvatar, each
    // value form-encoded (a space as "+").
    QString connectionUrl(const QString &conversationId, const QString &roomId, const QString &token) const;
    // The same address with the token's value as "[REDACTED]", for the log.
    QString loggedConnectionUrl(const QString &conversationId, const QString &roomId) const;

    // The sends: each writes one frame at once. Without a socket (before
    // connect, after dispose) nothing is written and nothing reported; a
    // frame the socket does not take is lost. Nothing is logged.
    void sendConferenceCreate(const QString &sessionId);
    void sendConferenceJoin(const QString &sessionId);
    void sendConferenceLeave();
    void sendOffer(const QString &sdp);
    void sendAnswer(const QString &sdp);
    void sendIceCandidate(const RTCIceCandidate &candidate);
    void sendTrackSubscribe(const QString &trackId);
    void sendTrackSubscribeBatch(const QStringList &trackIds);
    void sendPeerSync();

    // One frame as the socket delivered it: a QString for a text frame,
    // anything else (a QByteArray) for a binary one, which is unreadable.
    // Frames are read one at a time, in arrival order, even when a callback
    // spins the event loop. The socket's frames come here once connect()
    // has finished; public so that a frame can be fed without a socket.
    void onData(const QVariant &frame);

    // The callbacks, each empty until the owner sets it; the owner may swap
    // any of them at any time, from inside a callback too. Called
    // synchronously from the frame handler.
    std::function<void()> onDisconnected;    // the socket failed or closed, once
    RoomCallback onConferenceCreated;        // conferenceCreated, with roomId()
    RoomCallback onConferenceJoined;         // conferenceJoined, with roomId()
    PeerListCallback onPeerList;             // peerList
    ParticipantCallback onParticipantJoined; // participantJoined
    PeerCallback onParticipantLeft;          // participantLeft, with the sender
    TrackAvailableCallback onTrackAvailable; // trackAvailable
    TrackRemovedCallback onTrackRemoved;     // trackRemoved, once per track id
    SdpCallback onAnswer;                    // answer
    SdpCallback onOffer;                     // offer
    CandidateCallback onIceCandidate;        // iceCandidate
    ErrorCallback onError;                   // error

private:
    // What the socket reported: a frame, an error (its text) or its end.
    struct StreamEvent
    {
        QVariant frame;
        QString error;
        bool closed = false;
    };

    QString composeUrl(const QString &conversationId, const QString &roomId, const QString &tokenText) const;
    // Writes {"type", "roomId", "payload"}; no "payload" key when it is empty.
    void send(const QString &type, const QJsonObject &payload = {});

    void handleSocketConnected();
    void handleSocketError();
    void handleSocketClosed();
    // Held until connect() has finished, then handled in order.
    void receiveFromSocket(StreamEvent event);
    // Starts handling the socket's events, the ones held since it opened first.
    void listen();
    void handle(StreamEvent event);
    void drainEvents();
    void readFrame(const QVariant &frame);
    void dispatch(const QString &type, const QString &senderId, const QJsonValue &payload);
    void handleDisconnect();

    QString m_userId;
    QString m_userName;
    QString m_userAvatar;
    ApiService *m_api = nullptr; // none: the process instance
    CallTimings m_timings;

    QWebSocket *m_socket = nullptr;
    // Settles when the socket opens, or fails when it cannot.
    SharedResult<> m_ready;
    bool m_listening = false;
    bool m_isConnected = false;
    QString m_roomId;
    QList<StreamEvent> m_heldEvents;
    // Events that arrived while another was handled, oldest first.
    QList<StreamEvent> m_queuedEvents;
    bool m_draining = false;
};
