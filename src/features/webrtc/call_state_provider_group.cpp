// Group calls: the host opens the conversation's conference room and invites
// its members, invitees answer (watching for another of their devices that
// answered first) and join, members join a call under way, media states are
// exchanged, and the host's hang-up ends the call for everybody.
#include "core/api/active_call_info.h"
#include "core/services/call_sound_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/task_timeout.h"
#include "core/utils/text_error.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/signaling_service.h"
#include "features/webrtc/webrtc_service.h"

#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// Only announceConferenceHangup reads this, to tell a conference's hang-up from a one-to-one
// call's by the room id alone.
const auto kGroupConferencePrefix = u"conf_"_s;
// What a join fails with when the call ended while it was joining.
const auto kGroupCallEndedText = u"通话已结束"_s;

// Turns the shared result into a task that withTimeout can race. The result is taken by value, so
// the coroutine keeps its own handle even after m_pendingAccept is reset.
QCoro::Task<bool> awaitPendingAcceptAnswer(SharedResult<bool> pending)
{
    co_return co_await pending;
}
} // namespace

// Both join paths use this to show a room before the engine has joined; startGroupCall takes the
// room createConference returns instead. createdAt is therefore the moment this device joins, not
// when the host opened the room.
RoomInfo CallStateProvider::groupRoom(const QString &roomId, const QString &hostId)
{
    RoomInfo room = RoomInfo::conference(roomId, hostId);
    room.type = ConferenceType::small;
    room.maxParticipants = RoomInfo::kMaxParticipants;
    room.createdAt = now();
    return room;
}

bool CallStateProvider::isGroupHost(const CallSession &session) const
{
    // The user id must not be empty: joinConference without a session stores an empty hostId, and
    // an empty m_userId would equal it and make the user a host.
    const bool hostsRoom = m_currentRoom && !m_userId.isEmpty() && m_currentRoom->hostId == m_userId;
    return hostsRoom || session.role == CallRole::host;
}

// ---- starting a group call

bool CallStateProvider::beginGroupCallStep(const QString &operation)
{
    // Replacing a session here would leave a ringing invitation unanswered
    // and its ring tone looping.
    if (m_currentSession) {
        Logger::warning(u"[CallStateProvider] %1 ignored: already have a session (%2)"_s.arg(
            operation, m_currentSession->sessionId));
        return false;
    }
    m_errorMessage.reset();
    // Told before any session exists, so a caller whose next step fails has to take it back with
    // setHasActiveCall(false) or cleanup().
    setHasActiveCall(true);
    return true;
}

QCoro::Task<> CallStateProvider::connectGroupSignalling(QPointer<SignalingService> signalling)
{
    if (!engine() || !signalling) throw TextError(noCallEngineText());
    // The token is needed only to open a connection. With signalling already up this returns
    // before the token check, so an empty token does not fail here.
    if (signalling->isConnected()) co_return;
    if (m_token.isEmpty()) throw TextError(u"No token available for signaling connection"_s);
    co_await signalling->connect(m_token);
}

QCoro::Task<> CallStateProvider::startGroupCall(CallType callType, QString conversationId, QList<UserModel> users)
{
    if (!beginGroupCallStep(u"startGroupCall"_s)) co_return;
    QList<UserModel> invitees = users;
    if (users.size() > kMaxGroupCallInvitees) {
        // The limit leaves out the host: with 12 users the first 8 are kept, which makes 9 people
        // in the call.
        invitees = users.first(kMaxGroupCallInvitees);
        Logger::warning(u"[CallStateProvider] 群组通话最多 9 人（含主持人），已截断邀请列表 %1 → %2"_s.arg(
            QString::number(users.size()), QString::number(kMaxGroupCallInvitees)));
    }

    // Each wait below may outlive the provider or the sign-in. After it, self is tested first,
    // because m_generation is a member and may be read only while the provider exists.
    const QPointer<CallStateProvider> self(this);
    const quint64 generation = m_generation;
    const QPointer<WebRTCService> calls = engine();
    const QPointer<SignalingService> signalling = signaling();
    RoomInfo room;
    try {
        co_await connectGroupSignalling(signalling);
        if (!self || generation != m_generation) co_return;
        if (!calls) throw TextError(noCallEngineText());
        room = co_await calls->createConference(callType, conversationId, m_token);
    } catch (...) {
        // Nothing was made that a call would need: the transport is told
        // again that no call runs.
        if (self && generation == m_generation && !m_currentSession) setHasActiveCall(false);
        throw;
    }
    if (!self || generation != m_generation || !calls) co_return;
    setCurrentRoom(room);
    const std::optional<CallSession> hosted = calls->currentSession();
    if (!hosted) co_return;
    // The engine's session may already be the current one. It is published only when its id or
    // content differs, which spares listeners a repeated notification.
    if (!isCurrent(hosted->sessionId) || m_currentSession != hosted) publish(*hosted);
    // A copy, because m_currentSession can be replaced or dropped while the invitations are being
    // sent.
    const CallSession session = *hosted;

    m_invitedUserIds.clear();
    const QString callerName = calls->localUserName().value_or(QString());
    const std::optional<QString> callerAvatar =
        m_userAvatar.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(m_userAvatar);
    for (const UserModel &member : std::as_const(invitees)) {
        // Noted before the send, so a member whose invitation failed halfway still counts as
        // invited and gets the host's hang-up from endGroupCall.
        m_invitedUserIds.append(member.objectId);
        // Checked for each member, since the signalling object can be destroyed during the
        // previous send. With nobody to invite, its absence is no failure.
        if (!signalling) throw TextError(noCallEngineText());
        co_await signalling->sendCallInvite(callType, member.nickname, callerAvatar, callerName, conversationId,
                                            session.roomId, session.sessionId, member.objectId, true);
        // The host may have ended the call meanwhile: the rest are not invited.
        if (!self || generation != m_generation || !isCurrent(session.sessionId)) co_return;
    }
    // m_invitedUserIds was filled without a notification of its own; this one covers the whole
    // list.
    emit changed();
}

// ---- answering an invitation

QCoro::Task<> CallStateProvider::acceptGroupInvitation()
{
    const QPointer<CallStateProvider> self(this);
    // The caller must make sure a session exists: it is dereferenced here without a check.
    if (!m_currentSession->isConference) {
        Logger::info(
            u"[CallStateProvider] Corrected session to isConference=true based on conf_ roomId in acceptCall"_s);
        // Written straight into the member, so nobody is notified yet. The copy taken below
        // carries the corrected flag.
        m_currentSession = m_currentSession->copyWith({.isConference = true});
    }
    if (m_token.isEmpty()) throw TextError(u"No token available for conference connection"_s);
    const CallSession session = *m_currentSession;

    // The local handle and the member share one result. It is opened before the acceptance is
    // sent, so that abortPendingAccept can already settle it while the send is still waiting.
    SharedResult<bool> pending;
    m_pendingAccept = pending;
    try {
        SignalingService *signalling = signaling();
        if (!signalling) throw TextError(noCallEngineText());
        // The device id, as a one-to-one answer sends it: the server tells
        // the user's other devices by it, and the login token stays here.
        const QString device = services().deviceId ? services().deviceId() : QString();
        co_await signalling->sendCallAccept(session.conversationId, device, session.roomId, session.sessionId,
                                            session.callerId);
    } catch (const std::exception &error) {
        // A failed send does not stop the answer: the denial wait and the join still follow.
        Logger::error(u"[CallStateProvider] Failed to send callAccept for conference: "_s + errorText(error));
    }
    if (!self) co_return;

    const bool denied = co_await awaitAcceptDenial();
    if (!self) co_return;
    // The wait is over, so from here abortPendingAccept does nothing. A call that ends during the
    // join is caught by the session check after it.
    m_pendingAccept.reset();
    if (denied) {
        Logger::info(u"[CallStateProvider] Conference accept denied (accepted on another device), aborting join"_s);
        co_return;
    }

    // joinConference returns normally even when the invitation ended during the join, so its
    // return alone does not mean that the user is in the call.
    co_await joinConference(session.roomId);
    if (!self) co_return;
    if (!isCurrent(session.sessionId) || m_currentSession->state == CallState::ended) {
        Logger::warning(u"[CallStateProvider] Session ended while joining conference, aborting"_s);
        // The engine joined for a call that is over: it leaves again rather
        // than stay in the room with no call to show.
        if (!m_currentSession)
            if (WebRTCService *calls = engine(); calls && calls->currentRoom()) {
                // Reached only with no session left and the engine still in a room. When another
                // session has become current the engine is left alone, as leaveConference takes no
                // id that would limit it to the old room.
                try {
                    co_await calls->leaveConference();
                } catch (const std::exception &error) {
                    Logger::error(u"[CallStateProvider] leaveConference failed: "_s + errorText(error));
                }
            }
        co_return;
    }
    // joinConference has put the engine's session in place of the invited one, so the connected
    // state is set on that. connectedAt counts from the finished join, not from the user's answer.
    publish(m_currentSession->copyWith({.state = CallState::connected, .connectedAt = now()}));
    handleCallStateChange(CallState::connected);
    emit changed();
    Logger::info(u"[CallStateProvider] Conference joined, state transitioned to connected"_s);
}

QCoro::Task<bool> CallStateProvider::awaitAcceptDenial()
{
    if (!m_pendingAccept) co_return false;
    // A copy, because the member may be reset during the wait. Nothing after the wait touches the
    // provider, so it may be gone by then; the caller checks for that.
    SharedResult<bool> pending = *m_pendingAccept;
    std::optional<bool> answer;
    try {
        answer = co_await withTimeout(awaitPendingAcceptAnswer(pending), services().timings.conferenceDenialWait);
    } catch (...) {
        // Silence means go ahead: when the wait runs out or fails, no answer is kept and the
        // result below is false, so the join proceeds. Only a result settled true stops it.
        answer.reset();
    }
    // Lets the wait that lost the race finish too.
    pending.setValue(false);
    co_return answer.value_or(false);
}

void CallStateProvider::abortPendingAccept()
{
    // A result can be settled once for the wait, so one that already has its answer is left as it
    // is.
    if (m_pendingAccept && !m_pendingAccept->isSettled()) m_pendingAccept->setValue(true);
}

// ---- joining a room

QCoro::Task<> CallStateProvider::joinConference(QString roomId)
{
    m_errorMessage.reset();
    const std::optional<CallSession> invited = m_currentSession;
    // The inviter's id matters later: handleGroupHangup ends the call when the sender is the
    // room's host, and only removes a member otherwise. Without a session the host stays empty.
    setCurrentRoom(groupRoom(roomId, invited ? invited->callerId : QString()));
    const QPointer<CallStateProvider> self(this);
    const QPointer<WebRTCService> calls = engine();
    if (!calls) throw TextError(noCallEngineText());
    if (m_token.isEmpty()) throw TextError(u"No token available for conference connection"_s);
    // Named before the wait: GCC 12 destroys the temporaries of a conditional
    // passed to an awaited call twice.
    const CallType callType = invited ? invited->callType : CallType::video;
    // Both stay unset when there is no invitation, and the call type above then falls back to
    // video.
    std::optional<QString> conversationId;
    std::optional<QString> sessionId;
    if (invited) {
        conversationId = invited->conversationId;
        sessionId = invited->sessionId;
    }
    co_await calls->joinConference(roomId, m_token, callType, conversationId, sessionId);
    if (!self || !calls) co_return;
    // An invitation that ended during the join is not brought back.
    if (invited && !isCurrent(invited->sessionId)) co_return;
    if (const std::optional<CallSession> joined = calls->currentSession()) {
        // Published before the sync request, because requestMediaStateSync does nothing unless the
        // current session is a conference and takes its ids from it.
        publish(*joined);
        co_await requestMediaStateSync();
        if (!self) co_return;
    }
    emit changed();
}

QCoro::Task<> CallStateProvider::joinActiveConference(ActiveCallInfo call)
{
    if (!beginGroupCallStep(u"joinActiveConference"_s)) co_return;
    // Any announcement from here on came while this join ran.
    const quint64 announcementsBefore = m_conferenceEndAnnouncements;
    const QPointer<CallStateProvider> self(this);
    const quint64 generation = m_generation;
    const QPointer<WebRTCService> calls = engine();
    const QPointer<SignalingService> signalling = signaling();
    try {
        co_await connectGroupSignalling(signalling);
        if (!self || generation != m_generation) co_return;
    } catch (...) {
        if (self && !m_currentSession) setHasActiveCall(false);
        throw;
    }

    // From here on there is a room to forget, so a failure is undone with cleanup(). Before this
    // point only the active-call flag had to be taken back.
    setCurrentRoom(groupRoom(call.roomId, call.callerUserId));
    try {
        if (!calls) throw TextError(noCallEngineText());
        const CallType callType = call.isVideoCall() ? CallType::video : CallType::voice;
        const std::optional<QString> conversationId = call.conversationId;
        const std::optional<QString> sessionId = call.sessionId;
        co_await calls->joinConference(call.roomId, m_token, callType, conversationId, sessionId);
    } catch (const std::exception &error) {
        if (self) {
            Logger::warning(u"[CallStateProvider] joinConference failed: "_s + errorText(error));
            // Cleaned up before the error goes on, so the caller receives it with no half-joined
            // room left behind.
            cleanup();
        }
        throw;
    }
    if (!self || generation != m_generation || !calls) co_return;

    // Suppose the counter was 3 before the join and is 4 now. If the last announcement named this
    // conversation, or none, the call counts as over; if it named another conversation, the join
    // goes on. An unnamed one has to count because handleGroupHangup announces without a
    // conversation.
    const bool endedMeanwhile =
        m_conferenceEndAnnouncements != announcementsBefore &&
        (!m_lastConferenceEndedConversationId || m_lastConferenceEndedConversationId->isEmpty() ||
         *m_lastConferenceEndedConversationId == call.conversationId);
    if (endedMeanwhile) {
        Logger::info(u"[CallStateProvider] Conference ended during join, aborting"_s);
        // The engine has already joined and must leave again. A failure to leave is only logged,
        // so that the cleanup and the error for the caller still follow.
        try {
            co_await calls->leaveConference();
        } catch (const std::exception &error) {
            Logger::error(u"[CallStateProvider] leaveConference failed: "_s + errorText(error));
        }
        if (!self) co_return;
        cleanup();
        throw TextError(kGroupCallEndedText);
    }

    if (const std::optional<CallSession> joined = calls->currentSession()) {
        const std::optional<QString> avatar =
            m_userAvatar.trimmed().isEmpty() ? call.callerAvatar : std::optional<QString>(m_userAvatar);
        // The caller's details come from the call being joined. callerId in particular lets
        // handleGroupHangup recognise the host by the session as well as by the room.
        publish(joined->copyWith({.conversationId = call.conversationId,
                                  .callerId = call.callerUserId,
                                  .callerName = call.callerName,
                                  .callerAvatar = avatar}));
        handleCallStateChange(CallState::connected);
        co_await requestMediaStateSync();
        if (!self) co_return;
    }
    emit changed();
}

// ---- members and their media states

QCoro::Task<> CallStateProvider::requestMediaStateSync()
{
    if (!m_currentSession || !m_currentSession->isConference) co_return;
    const CallSession session = *m_currentSession;
    try {
        SignalingService *signalling = signaling();
        if (!signalling) throw TextError(noCallEngineText());
        co_await signalling->sendMediaStateSync(session.conversationId, session.roomId, session.sessionId);
    } catch (const std::exception &error) {
        // The sync is an extra: when it fails the join still succeeds, without the other members'
        // states having been asked for.
        Logger::warning(u"[CallStateProvider] sendMediaStateSync failed: "_s + errorText(error));
    }
}

void CallStateProvider::handleParticipantJoined(const Participant &participant)
{
    const auto known = std::find_if(m_participants.begin(), m_participants.end(),
                                    [&participant](const Participant &p) { return p.id == participant.id; });
    // A member announced again replaces the old entry in its place, so the list keeps its order
    // and holds each id once. The name and joinedAt are taken from the new announcement.
    if (known != m_participants.end())
        *known = participant;
    else
        m_participants.append(participant);
    emit changed();
}

void CallStateProvider::handleParticipantLeft(const Participant &participant)
{
    removeParticipant(participant.id);
}

void CallStateProvider::removeParticipant(const QString &participantId)
{
    // Members and remote streams share the same ids, so both go together. An id that is not known
    // removes nothing but still notifies.
    m_participants.removeIf([&participantId](const Participant &p) { return p.id == participantId; });
    m_remoteStreams.remove(participantId);
    emit changed();
}

void CallStateProvider::handleParticipantJoinedConference(const SignalMessage &message)
{
    // Members belong to a group call: one announced outside it would be
    // carried into the next call (and hung up on by its host).
    if (!m_currentSession || !m_currentSession->isConference) {
        Logger::info(u"[CallStateProvider] No group call, ignoring conferenceJoin from "_s + message.senderId);
        return;
    }
    // The payload is read as an object only when it is one. A missing, empty or non-text userName
    // ends up as "Unknown" below.
    const QJsonValue name = message.payload.isObject() ? message.payloadObject().value(u"userName"_s) : QJsonValue();
    Participant participant;
    participant.id = message.senderId;
    participant.name = name.isString() && !name.toString().isEmpty() ? name.toString() : u"Unknown"_s;
    participant.activeMedia = MediaType::video;
    participant.joinedAt = now();
    handleParticipantJoined(participant);
}

void CallStateProvider::handleRemoteMediaStateChange(const QString &userId, bool isMuted, bool isCameraOff)
{
    // The user's own state is not taken from a signal; the local switches decide it.
    if (userId == m_userId) return;
    if (WebRTCService *calls = engine()) calls->updateParticipantMediaState(userId, isMuted, isCameraOff);
    emit changed();
}

void CallStateProvider::handleRemoteMediaStateSnapshot(const QString &roomId, const QJsonObject &states)
{
    Logger::info(u"[CallStateProvider] Received mediaStateSnapshot for room %1: %2 participants"_s.arg(
        roomId, QString::number(states.size())));
    // An empty snapshot changes nothing, so nobody is notified.
    if (states.isEmpty()) return;
    WebRTCService *calls = engine();
    for (auto entry = states.begin(); entry != states.end(); ++entry) {
        // The keys are user ids and the values their state objects. A malformed entry is skipped
        // and the others still apply; a missing or non-boolean flag counts as not muted, or camera
        // on.
        if (!entry.value().isObject()) continue;
        const QJsonObject state = entry.value().toObject();
        if (calls)
            calls->updateParticipantMediaState(entry.key(), state.value(u"isMuted"_s).toBool(false),
                                               state.value(u"isCameraOff"_s).toBool(false));
    }
    emit changed();
}

// ---- hanging up

QCoro::Task<> CallStateProvider::handleGroupHangup(SignalMessage message)
{
    const QString sender = message.senderId;
    const QString hostId = m_currentRoom ? m_currentRoom->hostId : QString();
    // The session's caller is checked too, because an invitation that is still ringing has no room
    // yet: hostId is then empty, and only callerId shows that the host gave up.
    if (sender != hostId && sender != m_currentSession->callerId) {
        Logger::info(u"[CallStateProvider] Non-host participant "_s + sender +
                     u" hung up, removing from participants"_s);
        removeParticipant(sender);
        co_return;
    }
    Logger::info(u"[CallStateProvider] Host "_s + sender + u" hung up, ending conference"_s);
    const QPointer<CallStateProvider> self(this);
    // Kept by value to recognise the call after the waits below, during which it may be cleaned up
    // or replaced.
    const QString sessionId = m_currentSession->sessionId;
    stopRingTone();
    co_await playEndTone();
    if (!self) co_return;
    if (!isCurrent(sessionId)) {
        Logger::info(
            u"[CallStateProvider] Session already cleaned up during endCallSound, ignoring remote conference hangup"_s);
        co_return;
    }
    // The ended state is published before the engine leaves, which can take a while.
    // acceptGroupInvitation looks for this state after its join.
    publish(m_currentSession->copyWith({.state = CallState::ended, .endedAt = now()}));
    handleCallStateChange(CallState::ended);
    try {
        if (WebRTCService *calls = engine()) co_await calls->leaveConference();
    } catch (const std::exception &error) {
        Logger::error(u"[CallStateProvider] leaveConference failed: "_s + errorText(error));
    }
    if (!self) co_return;
    // Another call may have become current while the engine was leaving; it must not be wiped.
    if (isCurrent(sessionId)) cleanup();
    notifyConferenceEnded();
}

QCoro::Task<> CallStateProvider::endGroupCall(CallSession session)
{
    const QPointer<CallStateProvider> self(this);
    // Decided before any wait and kept, because cleanup() forgets the room and session it is read
    // from, and the answer is needed again after it.
    const bool host = isGroupHost(session);
    std::exception_ptr failure;
    try {
        if (host) {
            // Members who joined and members only invited are merged, so that phones still ringing
            // stop too. With members a and b, invited b and c, and a as the local user, the
            // hang-up goes to b and c.
            QStringList targets;
            for (const Participant &participant : std::as_const(m_participants))
                if (!targets.contains(participant.id)) targets.append(participant.id);
            for (const QString &invited : std::as_const(m_invitedUserIds))
                if (!targets.contains(invited)) targets.append(invited);
            targets.removeAll(m_userId);
            const QPointer<SignalingService> signalling = signaling();
            for (const QString &target : std::as_const(targets)) {
                // Caught for each target, so one failed send does not keep the others from being
                // told.
                try {
                    if (!signalling) throw TextError(noCallEngineText());
                    co_await signalling->sendCallHangup(session.conversationId, session.roomId, session.sessionId,
                                                        target);
                } catch (const std::exception &error) {
                    Logger::error(u"[CallStateProvider] Failed to send hangup to "_s + target + u": "_s +
                                  errorText(error));
                }
                if (!self) co_return;
            }
        }
        try {
            if (WebRTCService *calls = engine()) co_await calls->leaveConference();
        } catch (const std::exception &error) {
            Logger::error(u"[CallStateProvider] leaveConference failed: "_s + errorText(error));
        }
        if (!self) co_return;
    } catch (...) {
        // Held back until the state is cleaned up, then rethrown at the end, so a failure cannot
        // leave the call on screen.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // With no session left the cleanup still runs, for the room, the members and the timers. Only
    // a different session that has begun meanwhile is spared.
    if (!m_currentSession || m_currentSession->sessionId == session.sessionId) cleanup();
    // Only the host's hang-up ends the call for everybody; when a member leaves, the conference
    // goes on and nothing is announced.
    if (host) notifyConferenceEnded();
    if (failure) std::rethrow_exception(failure);
}

void CallStateProvider::notifyConferenceEnded(const std::optional<QString> &conversationId)
{
    // The time, conversation and counter are set before the signal, so a slot that reads them sees
    // this announcement. An absent conversation is stored as absent but emitted as an empty
    // string.
    m_lastConferenceEndedAt = now();
    m_lastConferenceEndedConversationId = conversationId;
    ++m_conferenceEndAnnouncements;
    emit conferenceEndedStream(conversationId.value_or(QString()));
}

void CallStateProvider::announceConferenceHangup(const SignalMessage &message)
{
    // Both conditions are needed: room "conf_1" with conversation "c1" announces "c1", while room
    // "call_1" or an empty conversation announces nothing. An empty conversation would otherwise
    // make joinActiveConference abort a join of any call.
    const QString conversationId = message.conversationId.value_or(QString());
    if (message.roomId.value_or(QString()).startsWith(kGroupConferencePrefix) && !conversationId.isEmpty())
        notifyConferenceEnded(conversationId);
}
