// The conference half of WebRTCService: one connection to the selective
// forwarding unit, negotiated over the unit's own socket, the member list,
// the owners of remote tracks, and the subscriptions to those tracks.
#include "features/webrtc/webrtc_service.h"

#include "core/api/api_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"
#include "core/utils/task_timeout.h"
#include "features/webrtc/conference_permission_manager.h"
#include "features/webrtc/peer_connection_manager.h"
#include "features/webrtc/sfu_peer_info.h"
#include "features/webrtc/sfu_signaling_service.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace WebRtcConference {
const auto kTag = u"WebRTCService"_s;

// Gives a random UUID in text form without the curly braces Qt adds by default, so it can be
// joined straight onto a prefix such as "conf_".
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

RTCSessionDescription sfuDescription(const QString &sdp, const QString &type)
{
    RTCSessionDescription description;
    description.sdp = sdp;
    description.type = type;
    return description;
}

// Wraps the shared outcome in a task, the form in which awaitSfuConfirmation hands it to
// withTimeout. The parameter is taken by value, so the coroutine frame keeps its own handle while
// it is suspended.
QCoro::Task<> awaitConfirmation(SharedResult<> outcome)
{
    co_await outcome;
}

// The unit refused or did not confirm a start; the text is the cause.
class StartError : public TextError
{
public:
    using TextError::TextError;
};

// A start whose conference was left (or replaced) while it waited.
class AbandonedStart : public TextError
{
public:
    AbandonedStart()
        : TextError(u"the conference was left while it started"_s)
    {
    }
};
} // namespace WebRtcConference

// --- Starting and leaving ------------------------------------------------------

CallSession WebRTCService::newConferenceSession(const QString &sessionId, const QString &roomId, CallType callType,
                                                const QString &conversationId, CallRole role) const
{
    // A conference has no ringing phase here: the session begins as connected, with connectedAt
    // equal to createdAt, even though negotiation has yet to run. The callee fields stay empty
    // because there is no single other party.
    CallSession session;
    session.sessionId = sessionId;
    session.roomId = roomId;
    session.conversationId = conversationId;
    session.callerId = m_localUserId.value_or(QString());
    session.callerName = m_localUserName.value_or(QString());
    session.callerAvatar = m_localUserAvatar;
    session.calleeId = QString();
    session.calleeName = QString();
    session.callType = callType;
    session.state = CallState::connected;
    session.role = role;
    session.isConference = true;
    session.createdAt = now();
    session.connectedAt = session.createdAt;
    session.isMuted = false;
    session.isCameraOff = false;
    session.isScreenSharing = false;
    session.isSpeakerOn = true;
    return session;
}

// Sets the room, the session and m_sfuRoomId first and negotiates afterwards, because
// setupSfuCallbacks installs nothing without m_sfuRoomId. A conversation "42" gives the room
// "conf_42"; an empty one gets a fresh UUID after the prefix.
QCoro::Task<RoomInfo> WebRTCService::createConference(CallType callType, QString conversationId, QString token)
{
    checkDisposed();
    if (!m_localUserId || !m_localUserName)
        throw WebRTCMissingValueError(u"[WebRTCService] the local user is unknown: configure first"_s);
    // The service can be destroyed while a coroutine waits, so each member access after the
    // co_await depends on this pointer still being set.
    const QPointer self(this);
    const QString roomId = u"conf_"_s + (conversationId.isEmpty() ? WebRtcConference::newUuid() : conversationId);
    m_sfuRoomId = roomId;
    const RoomInfo room = RoomInfo::conference(roomId, *m_localUserId);
    m_currentRoom = room;
    const QString sessionId = WebRtcConference::newUuid();
    m_currentSession = newConferenceSession(sessionId, roomId, callType, conversationId, CallRole::host);
    if (m_permissions) m_permissions->initialize(*m_localUserId);
    co_await startConference(true, sessionId, conversationId, roomId, token, callType);
    // With the service gone, only the local copy of the room is left to return. Otherwise the
    // current room wins, as it may have changed during the start.
    if (!self) co_return room;
    co_return m_currentRoom.value_or(room);
}

QCoro::Task<> WebRTCService::joinConference(QString roomId, QString token, CallType callType,
                                            std::optional<QString> conversationId, std::optional<QString> sessionId)
{
    checkDisposed();
    if (!m_localUserId || !m_localUserName)
        throw WebRTCMissingValueError(u"[WebRTCService] the local user is unknown: configure first"_s);
    m_sfuRoomId = roomId;
    const QString session = sessionId.value_or(WebRtcConference::newUuid());
    m_currentSession =
        newConferenceSession(session, roomId, callType, conversationId.value_or(QString()), CallRole::participant);
    // newConferenceSession takes a plain string, so an absent conversation went in as an empty
    // one. The reset keeps "no conversation" distinct from an empty id.
    if (!conversationId) m_currentSession->conversationId.reset();
    co_await startConference(false, session, conversationId.value_or(QString()), roomId, token, callType);
}

QCoro::Task<> WebRTCService::startConference(bool create, QString sessionId, QString conversationId, QString roomId,
                                             QString token, CallType callType)
{
    const QPointer self(this);
    // Each start draws a new number, which makes an older start that is still waiting fail at its
    // next ensureStartStands. releaseConference advances the same counter.
    const int generation = ++m_conferenceGeneration;
    // C++ forbids co_await inside a catch handler, so the exception is carried out of it and the
    // awaited cleanup runs below.
    std::exception_ptr failure;
    try {
        co_await negotiateConference(create, sessionId, conversationId, roomId, token, callType);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // A start whose conference was left meanwhile leaves the state to whoever left it.
    if (self && generation == m_conferenceGeneration) {
        // The text is taken before cleanup, and the service is checked again after it because
        // cleanup suspends too.
        const QString cause = errorText(failure);
        co_await cleanup();
        if (self)
            reportError(WebRTCErrorType::connectionFailed,
                        (create ? u"Failed to create conference: "_s : u"Failed to join conference: "_s) + cause);
    }
    // Rethrown for an abandoned start as well: the caller always learns that its start did not
    // finish, even when no error was reported and no state was touched.
    std::rethrow_exception(failure);
}

// Runs the handshake in a fixed order: local media, the socket, the unit's confirmation, the peer
// connection, the local tracks, then the offer. The tracks go in before createOffer so that the
// offer describes them. Each wait is followed by ensureStartStands, since a leave or a newer start
// may have replaced the members used next.
QCoro::Task<> WebRTCService::negotiateConference(bool create, QString sessionId, QString conversationId,
                                                 QString roomId, QString token, CallType callType)
{
    const QPointer self(this);
    // Still the number startConference has just drawn, as nothing suspends between the two.
    const int generation = m_conferenceGeneration;

    co_await createMediaStreams(callType);
    ensureStartStands(self, generation);

    ApiService &api = m_environment.api ? *m_environment.api : ApiService::instance();
    m_sfuSignaling = new SfuSignalingService(*m_localUserId, m_localUserName.value_or(QString()),
                                             m_localUserAvatar.value_or(QString()), api, m_environment.timings, this);
    // The handlers go in before connect, so messages that arrive early have a receiver, and
    // awaitSfuConfirmation later has the regular handlers to save and put back.
    setupSfuCallbacks();
    co_await m_sfuSignaling->connect(conversationId, roomId, token);
    ensureStartStands(self, generation);

    // No wait may come between this send and awaitSfuConfirmation. That method swaps its handlers
    // in before it first suspends; a reply delivered earlier would reach the empty default handler
    // and the start would run into its timeout.
    if (create) m_sfuSignaling->sendConferenceCreate(sessionId);
    else m_sfuSignaling->sendConferenceJoin(sessionId);
    co_await awaitSfuConfirmation(create);
    ensureStartStands(self, generation);

    co_await ensurePeerConnection(roomId);
    ensureStartStands(self, generation);
    co_await addLocalStreamsToPeer(roomId);
    ensureStartStands(self, generation);

    // The unit's offers wait until it has answered this one.
    m_sdpBusy = true;
    if (!m_peerConnections) throw PeerConnectionError(u"the engine has no peer connection manager"_s);
    // The room id doubles as the key of the unit's peer connection. From here m_sdpBusy stays set
    // until handleSfuAnswer clears it, or releaseConference does when the conference is left.
    const RTCSessionDescription offer = co_await m_peerConnections->createOffer(roomId);
    ensureStartStands(self, generation);
    if (m_sfuSignaling) m_sfuSignaling->sendOffer(offer.sdp.value_or(QString()));

    if (onSessionUpdate && m_currentSession) onSessionUpdate(*m_currentSession);
    startSubscriptionAudit();
}

// Turns a stale start into an exception, which unwinds negotiateConference into the catch of
// startConference. If a start drew 3 and a leave moved the counter to 4, the next check throws.
// The null test comes first because the counter is read through the pointer.
void WebRTCService::ensureStartStands(const QPointer<WebRTCService> &self, int generation)
{
    if (!self || generation != self->m_conferenceGeneration) throw WebRtcConference::AbandonedStart();
}

// Borrows two handlers of the signaling client for the length of the wait, so that a confirmation,
// an error from the unit or the timeout, whichever comes first, settles one shared outcome.
QCoro::Task<> WebRTCService::awaitSfuConfirmation(bool create)
{
    const QPointer<SfuSignalingService> client = m_sfuSignaling;
    if (!client) co_return;
    // A pointer to member picks the handler to borrow, so creating and joining share the code that
    // saves, replaces and restores it.
    const auto confirmationSlot = create ? &SfuSignalingService::onConferenceCreated
                                         : &SfuSignalingService::onConferenceJoined;
    const SfuSignalingService::RoomCallback previousConfirmation = (*client).*confirmationSlot;
    const SfuSignalingService::ErrorCallback previousError = client->onError;

    SharedResult<> outcome;
    (*client).*confirmationSlot = [outcome](const QString &) mutable { outcome.finish(); };
    // During the wait an error from the unit ends the start with its message as the cause; the
    // regular handler would merely log it.
    client->onError = [outcome](const QString &message) mutable {
        outcome.setError(std::make_exception_ptr(WebRtcConference::StartError(message)));
    };

    std::exception_ptr failure;
    try {
        const bool confirmed = co_await withTimeout(WebRtcConference::awaitConfirmation(outcome),
                                                    m_environment.timings.conferenceConfirmTimeout);
        if (!confirmed) {
            failure = std::make_exception_ptr(WebRtcConference::StartError(
                (create ? u"no conferenceCreated within %1 ms"_s : u"no conferenceJoined within %1 ms"_s)
                    .arg(m_environment.timings.conferenceConfirmTimeout.count())));
            // Lets the wait that lost the race finish too.
            outcome.setError(failure);
        }
    } catch (...) {
        // An error set by the borrowed onError arrives here as a StartError. It is kept rather
        // than thrown at once, because the handlers must be restored first.
        failure = std::current_exception();
    }
    // Whatever the outcome, the handlers of the running conference are back.
    if (client) {
        (*client).*confirmationSlot = previousConfirmation;
        client->onError = previousError;
    }
    if (failure) std::rethrow_exception(failure);
}

// The order matters. The audit stops first so that it sends nothing more, and the leave message
// goes out while the client still exists, since releaseConference disposes of it. Closing the
// connection suspends, so the service is checked before the remaining state is cleared.
QCoro::Task<> WebRTCService::leaveConference()
{
    checkDisposed();
    const QPointer self(this);
    stopSubscriptionAudit();
    if (m_sfuSignaling) m_sfuSignaling->sendConferenceLeave();
    if (m_sfuRoomId && m_peerConnections) {
        const QPointer<PeerConnectionManager> connections = m_peerConnections;
        co_await connections->closeConnection(*m_sfuRoomId);
        if (!self) co_return;
    }
    // Stops the batch timer and empties its lists, so that no subscription of this conference is
    // sent after the client is gone.
    resetSubscriptionBatching();
    releaseConference();
    m_subscribedTracks.clear();
    m_currentRoom.reset();
    // Everyone leaves with the room: no one is announced as leaving.
    m_participants.clear();
    co_await endCall();
}

// Drops the state tied to one connection to the unit. Advancing the counter makes coroutines that
// are still waiting stop at their next check instead of writing into whatever conference follows.
void WebRTCService::releaseConference()
{
    ++m_conferenceGeneration;
    if (m_sfuSignaling) {
        m_sfuSignaling->dispose();
        // Deferred deletion, so this may run from inside one of the client's own callbacks without
        // destroying the object that is still on the call stack.
        m_sfuSignaling->deleteLater();
        m_sfuSignaling = nullptr;
    }
    m_sfuRoomId.reset();
    m_trackOwners.clear();
    m_trackOrder.clear();
    // Must be cleared here: an exchange cut off by the new generation returns without touching the
    // flag, and offers of the next conference would otherwise queue up behind it.
    m_sdpBusy = false;
    m_pendingSfuOffers.clear();
}

// --- The unit's messages -----------------------------------------------------

void WebRTCService::setupSfuCallbacks()
{
    SfuSignalingService *client = m_sfuSignaling;
    if (!client || !m_sfuRoomId) return;
    // Copied into the handlers below, so an answer or a candidate is applied to the room they were
    // installed for, even if m_sfuRoomId is reset before a coroutine resumes.
    const QString roomId = *m_sfuRoomId;
    // The client is the engine's child: none of these runs once the engine is gone.
    client->onAnswer = [this, roomId](const QString &sdp) {
        if (m_disposed) return;
        // QCoro::connect starts the coroutine without waiting for it and ties the completion
        // callback to this object. The callback is empty because handleSfuAnswer does its own
        // follow-up.
        QCoro::connect(handleSfuAnswer(sdp, roomId), this, [] {});
    };
    client->onOffer = [this](const QString &sdp) {
        if (!m_disposed) handleSfuOffer(sdp);
    };
    client->onIceCandidate = [this, roomId](const RTCIceCandidate &candidate) {
        if (!m_disposed) QCoro::connect(addIceCandidate(candidate, roomId), this, [] {});
    };
    client->onTrackAvailable = [this](const QString &trackId, const QString &kind, const QString &ownerId) {
        if (!m_disposed) handleTrackAvailable(trackId, kind, ownerId);
    };
    client->onTrackRemoved = [this](const QString &trackId, const QString &) {
        if (!m_disposed) handleTrackRemoved(trackId);
    };
    client->onParticipantJoined = [this](const SfuParticipantInfo &member) {
        if (!m_disposed) handleSfuParticipant(member.id, member.name, member.avatar, member.isHost, member.tracks);
    };
    client->onParticipantLeft = [this](const QString &peerId) {
        if (!m_disposed) handleSfuParticipantLeft(peerId);
    };
    client->onPeerList = [this](const QList<SfuPeerInfo> &peers) {
        if (!m_disposed) handleSfuPeerList(peers);
    };
    // Outside a start an error from the unit is logged and changes no state. While a start waits,
    // awaitSfuConfirmation puts its own handler in this place.
    client->onError = [](const QString &message) {
        Logger::error(u"[WebRTCService] SFU error: "_s + message, WebRtcConference::kTag);
    };
    client->onDisconnected = [] {
        Logger::warning(u"[WebRTCService] SFU signaling disconnected"_s, WebRtcConference::kTag);
    };
    // The confirmations matter only while a start waits for them.
    client->onConferenceCreated = [](const QString &) {};
    client->onConferenceJoined = [](const QString &) {};
}

// Finishes the exchange that negotiateConference opened with its offer, then lets in the offers
// the unit sent meanwhile.
QCoro::Task<> WebRTCService::handleSfuAnswer(QString sdp, QString roomId)
{
    const QPointer self(this);
    const int generation = m_conferenceGeneration;
    // A null string means no failure. The test below is isNull, not isEmpty, so a failure with an
    // empty but non-null text still counts.
    QString failure;
    // A named value, not a temporary inside the co_await: GCC 12 frees such
    // a temporary twice.
    const RTCSessionDescription description = WebRtcConference::sfuDescription(sdp, u"answer"_s);
    try {
        co_await setRemoteDescription(description, roomId);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // A stale exchange leaves m_sdpBusy alone, because the flag may already belong to a newer
    // conference.
    if (!self || generation != m_conferenceGeneration) co_return;
    m_sdpBusy = false;
    if (!failure.isNull()) {
        Logger::error(u"[WebRTCService] SFU setAnswer failed: "_s + failure, WebRtcConference::kTag);
        // The offers that waited were made against a state that never came.
        m_pendingSfuOffers.clear();
        co_return;
    }
    processPendingSfuOffers();
}

// Lets one description exchange run at a time. An offer that arrives during another exchange waits
// in arrival order until processPendingSfuOffers takes it.
void WebRTCService::handleSfuOffer(const QString &sdp)
{
    if (m_sdpBusy) {
        m_pendingSfuOffers.append(sdp);
        Logger::info(u"[WebRTCService] SFU offer queued (SDP busy), pending: "_s +
                         QString::number(m_pendingSfuOffers.size()),
                     WebRtcConference::kTag);
        return;
    }
    QCoro::connect(handleSfuServerOffer(sdp), this, [] {});
}

QCoro::Task<> WebRTCService::handleSfuServerOffer(QString sdp)
{
    const QPointer self(this);
    // Set before the first co_await, so an offer that comes in while this one is being answered is
    // queued by handleSfuOffer.
    m_sdpBusy = true;
    const int generation = m_conferenceGeneration;
    QString failure;
    // A named value, not a temporary inside the co_await: GCC 12 frees such
    // a temporary twice.
    const RTCSessionDescription description = WebRtcConference::sfuDescription(sdp, u"offer"_s);
    try {
        if (!m_sfuRoomId) throw WebRTCError(WebRTCErrorType::signalingError, u"no conference room"_s);
        const QString roomId = *m_sfuRoomId;
        // The remote offer has to be applied first, as an answer can only be created against it.
        // The conference is checked after each of the two waits, so no answer goes to the unit of
        // another conference.
        co_await setRemoteDescription(description, roomId);
        if (!self || generation != m_conferenceGeneration) co_return;
        const RTCSessionDescription answer = co_await createAnswer();
        if (!self || generation != m_conferenceGeneration) co_return;
        if (m_sfuSignaling) m_sfuSignaling->sendAnswer(answer.sdp.value_or(QString()));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self || generation != m_conferenceGeneration) co_return;
    if (!failure.isNull()) {
        Logger::error(u"[WebRTCService] SFU handleServerOffer failed: "_s + failure +
                          u" — marking all known unsubscribed tracks for retry"_s,
                      WebRtcConference::kTag, failure);
        // Tracks the failed offer may have carried are marked to be asked for again; the next
        // audit does the asking. Unlike a failed answer, this failure keeps the waiting offers and
        // goes on with them.
        markAllSubscriptionsForRetry();
    }
    m_sdpBusy = false;
    processPendingSfuOffers();
}

// Takes one offer per call. handleSfuServerOffer calls back here when it ends, and so drains the
// queue: if B and C arrive during A, the end of A starts B and leaves C, and the end of B starts
// C.
void WebRTCService::processPendingSfuOffers()
{
    if (m_sdpBusy || m_pendingSfuOffers.isEmpty() || !m_sfuSignaling) return;
    const QString sdp = m_pendingSfuOffers.takeFirst();
    Logger::info(u"[WebRTCService] Processing pending SFU offer, remaining: "_s +
                     QString::number(m_pendingSfuOffers.size()),
                 WebRtcConference::kTag);
    QCoro::connect(handleSfuServerOffer(sdp), this, [] {});
}

// --- Members -------------------------------------------------------------------

void WebRTCService::handleSfuParticipant(const QString &id, const QString &name, const QString &avatar, bool isHost,
                                         const QStringList &tracks)
{
    // The unit may list the local user too; skipping that entry keeps us out of the member list
    // and from subscribing to our own tracks.
    if (id.isEmpty() || isOwnUser(id)) return;
    // An absent name is shown as the id. An empty avatar becomes nullopt, which addParticipant
    // reads as "keep the one already known".
    addParticipant(id, name.isEmpty() ? id : name, avatar.isEmpty() ? std::nullopt : std::optional(avatar), isHost);
    for (const QString &trackId : tracks) {
        setTrackOwner(trackId, id);
        enqueueTrackSubscription(trackId);
    }
}

// Adds or updates each listed member. Then it sends the gathered subscriptions without waiting for
// the batch timer, or, if there are none, ends the batching phase so that later tracks are asked
// for at once.
void WebRTCService::handleSfuPeerList(const QList<SfuPeerInfo> &peers)
{
    for (const SfuPeerInfo &peer : peers)
        handleSfuParticipant(peer.id, peer.name, peer.avatar, peer.isHost, peer.tracks);
    // The list names everyone there is: what it brought is asked for now.
    if (m_pendingTrackSubscriptions.isEmpty()) m_initialFlushDone = true;
    else flushPendingTrackSubscriptions();
}

void WebRTCService::handleSfuParticipantLeft(const QString &peerId)
{
    // Iterates over a copy, because removeTrackOwner takes entries out of m_trackOrder during the
    // loop.
    const QStringList tracks = m_trackOrder;
    for (const QString &trackId : tracks)
        if (m_trackOwners.value(trackId) == peerId) removeTrackOwner(trackId);
    removeParticipant(peerId);
}

// Adds an unknown member or updates a known one. Both paths call onParticipantJoined, so a
// listener must expect the same id more than once. The permission manager is told only of new
// members.
void WebRTCService::addParticipant(const QString &participantId, const QString &name, std::optional<QString> avatar,
                                   bool isHost)
{
    checkDisposed();
    auto known = std::find_if(m_participants.begin(), m_participants.end(),
                              [&participantId](const Participant &p) { return p.id == participantId; });
    if (known == m_participants.end()) {
        Participant added;
        added.id = participantId;
        added.name = name;
        added.avatar = std::move(avatar);
        added.isHost = isHost;
        added.activeMedia = MediaType::video;
        added.joinedAt = now();
        m_participants.append(added);
        if (m_permissions) m_permissions->addParticipant(participantId);
        if (onParticipantJoined) onParticipantJoined(added);
        return;
    }
    // Works on a copy that is also what the callback receives, so a callback that changes
    // m_participants cannot invalidate its argument.
    Participant updated = *known;
    if (!name.isEmpty()) updated.name = name;
    if (avatar) updated.avatar = std::move(avatar);
    updated.isHost = isHost;
    *known = updated;
    if (onParticipantJoined) onParticipantJoined(updated);
}

void WebRTCService::removeParticipant(const QString &participantId)
{
    checkDisposed();
    std::optional<Participant> removed;
    for (qsizetype i = 0; i < m_participants.size(); ++i) {
        if (m_participants[i].id == participantId) {
            removed = m_participants.takeAt(i);
            break;
        }
    }
    // The permission manager is told even if the id was not in the list, while onParticipantLeft
    // needs a member that was really removed.
    if (m_permissions) m_permissions->removeParticipant(participantId);
    if (removed && onParticipantLeft) onParticipantLeft(*removed);
}

// --- Track subscriptions -------------------------------------------------------

void WebRTCService::setTrackOwner(const QString &trackId, const QString &ownerId)
{
    // m_trackOrder holds each key of m_trackOwners once, in the order first seen. A track that
    // changes owner keeps its place, so the audit walks the tracks in a stable order.
    if (!m_trackOwners.contains(trackId)) m_trackOrder.append(trackId);
    m_trackOwners.insert(trackId, ownerId);
}

void WebRTCService::removeTrackOwner(const QString &trackId)
{
    if (m_trackOwners.remove(trackId)) m_trackOrder.removeOne(trackId);
}

void WebRTCService::handleTrackAvailable(const QString &trackId, const QString &kind, const QString &ownerId)
{
    // Own tracks are recorded as well, before the check below returns; the audit filters them out
    // by owner.
    setTrackOwner(trackId, ownerId);
    Logger::info(u"[WebRTCService] trackAvailable: trackId=%1, kind=%2, owner=%3"_s.arg(trackId, kind, ownerId),
                 WebRtcConference::kTag);
    if (isOwnUser(ownerId)) return;
    const bool known = std::any_of(m_participants.cbegin(), m_participants.cend(),
                                   [&ownerId](const Participant &p) { return p.id == ownerId; });
    // A track can be announced before its owner. The member is then added with the id as its name,
    // and a later participant message fills in the details.
    if (!known) addParticipant(ownerId, ownerId);
    enqueueTrackSubscription(trackId);
}

void WebRTCService::handleTrackRemoved(const QString &trackId)
{
    // The id has to leave all these collections. Left in m_subscribedTracks, it would be ignored
    // when announced again; left in the pending or failed list, it would still be requested.
    removeTrackOwner(trackId);
    m_subscribedTracks.remove(trackId);
    m_failedSubscriptions.removeAll(trackId);
    m_pendingTrackSubscriptions.removeAll(trackId);
}

// m_subscribedTracks means "asked for or about to be", not "confirmed": the id goes in before
// anything is sent, so repeated announcements cause one request. Until m_initialFlushDone is set,
// requests are gathered into a batch; after that each goes out directly.
void WebRTCService::enqueueTrackSubscription(const QString &trackId)
{
    if (m_subscribedTracks.contains(trackId)) return;
    m_subscribedTracks.insert(trackId);
    if (m_initialFlushDone) {
        if (m_sfuSignaling) m_sfuSignaling->sendTrackSubscribe(trackId);
        return;
    }
    m_pendingTrackSubscriptions.append(trackId);
    // Every new track pushes the batch back.
    restartBatchTimer(false);
}

void WebRTCService::flushPendingTrackSubscriptions()
{
    // The peer list can trigger a flush while the timer is still running, so the pending timeout
    // is dropped first.
    cancelBatchTimer();
    if (m_pendingTrackSubscriptions.isEmpty()) {
        m_initialFlushDone = true;
        return;
    }
    // The list is emptied before sending, so a track enqueued from here on belongs to the next
    // batch.
    const QStringList trackIds = std::exchange(m_pendingTrackSubscriptions, {});
    Logger::info(u"[WebRTCService] Flushing %1 pending track subscriptions (batch)"_s.arg(trackIds.size()),
                 WebRtcConference::kTag);
    if (m_sfuSignaling) {
        if (trackIds.size() == 1) m_sfuSignaling->sendTrackSubscribe(trackIds.first());
        else m_sfuSignaling->sendTrackSubscribeBatch(trackIds);
    }
    // Batching goes on until a flush is followed by a quiet batch interval.
    restartBatchTimer(true);
}

// One single-shot timer serves two purposes. Not quiet, its timeout flushes the batch; quiet, it
// ends batching if nothing came in. With an interval of 100 ms, tracks at 0 and 60 are flushed at
// 160, and batching ends at 260. A track at 200 instead restarts the timer and is flushed at 300.
void WebRTCService::restartBatchTimer(bool quiet)
{
    if (!m_batchTimer) {
        m_batchTimer = new QTimer(this);
        m_batchTimer->setSingleShot(true);
        connect(m_batchTimer, &QTimer::timeout, this, [this] {
            if (!m_batchTimerQuiet) {
                flushPendingTrackSubscriptions();
                return;
            }
            if (m_pendingTrackSubscriptions.isEmpty()) m_initialFlushDone = true;
        });
    }
    m_batchTimerQuiet = quiet;
    m_batchTimer->start(m_environment.timings.subscriptionBatch);
}

void WebRTCService::cancelBatchTimer()
{
    if (m_batchTimer) m_batchTimer->stop();
}

// Returns to the batching phase, so the first tracks of the next conference are gathered again
// rather than requested one by one.
void WebRTCService::resetSubscriptionBatching()
{
    cancelBatchTimer();
    m_pendingTrackSubscriptions.clear();
    m_failedSubscriptions.clear();
    m_initialFlushDone = false;
}

void WebRTCService::startSubscriptionAudit()
{
    // Stops an earlier timer first, so that two audits never run side by side. The new one repeats
    // until stopSubscriptionAudit.
    stopSubscriptionAudit();
    m_auditTimer = new QTimer(this);
    connect(m_auditTimer, &QTimer::timeout, this, &WebRTCService::auditSubscriptions);
    m_auditTimer->start(m_environment.timings.subscriptionAudit);
}

void WebRTCService::stopSubscriptionAudit()
{
    if (!m_auditTimer) return;
    m_auditTimer->stop();
    // Deferred deletion allows a stop from within the timer's own timeout signal.
    m_auditTimer->deleteLater();
    m_auditTimer = nullptr;
}

// Repairs subscriptions periodically in two passes: first the tracks marked by
// markAllSubscriptionsForRetry, then known tracks of others that were never asked for.
void WebRTCService::auditSubscriptions()
{
    if (!m_sfuSignaling || !m_sfuRoomId || m_disposed) return;
    m_sfuSignaling->sendPeerSync();
    if (!m_failedSubscriptions.isEmpty()) {
        const QStringList failed = std::exchange(m_failedSubscriptions, {});
        Logger::info(u"[WebRTCService] Audit: retrying %1 failed subscriptions"_s.arg(failed.size()),
                     WebRtcConference::kTag);
        for (const QString &trackId : failed) {
            // The id may have been subscribed again since it was marked, and
            // enqueueTrackSubscription returns at once for ids in the set.
            m_subscribedTracks.remove(trackId);
            enqueueTrackSubscription(trackId);
        }
    }
    // Collected after the retries, which have put their ids back into m_subscribedTracks, so a
    // retried track is not requested twice in one audit.
    QStringList missing;
    for (const QString &trackId : std::as_const(m_trackOrder))
        if (!m_subscribedTracks.contains(trackId) && !isOwnUser(m_trackOwners.value(trackId))) missing.append(trackId);
    if (missing.isEmpty()) return;
    Logger::info(u"[WebRTCService] Audit: found %1 unsubscribed tracks, re-subscribing"_s.arg(missing.size()),
                 WebRtcConference::kTag);
    for (const QString &trackId : std::as_const(missing))
        enqueueTrackSubscription(trackId);
}

// Moves known tracks from m_subscribedTracks to m_failedSubscriptions and sends nothing itself.
// Tracks that were not in the set, such as our own, are skipped, and the contains check keeps an
// id from being listed twice after repeated failures.
void WebRTCService::markAllSubscriptionsForRetry()
{
    const QStringList tracks = m_trackOrder;
    for (const QString &trackId : tracks) {
        if (!m_subscribedTracks.remove(trackId)) continue;
        if (!m_failedSubscriptions.contains(trackId)) m_failedSubscriptions.append(trackId);
        Logger::info(u"[WebRTCService] Marked track "_s + trackId + u" for re-subscription"_s, WebRtcConference::kTag);
    }
}
