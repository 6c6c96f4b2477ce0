#include "fake_call_relay.h"

#include "core/models/iso_date_time.h"
#include "core/utils/clock.h"
#include "fake_chat_model.h"
#include "fake_conference_endpoint.h"
#include "fake_websocket_endpoint.h"
#include "features/webrtc/signal_type.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
QString relayText(const QJsonObject &data, const QString &key)
{
    return data.value(key).toString();
}
} // namespace

FakeCallRelay::FakeCallRelay(FakeWebSocketEndpoint &endpoint, FakeChatModel &chat, QObject *parent)
    : QObject(parent)
    , m_endpoint(endpoint)
    , m_chat(chat)
{
    connect(&m_endpoint, &FakeWebSocketEndpoint::frameReceived, this, &FakeCallRelay::receive);
}

FakeCallRelay::~FakeCallRelay() = default;

bool FakeCallRelay::carries(const QString &type)
{
    // Every signal kind but the transport's own frames.
    const SignalType kind = signalTypeFromName(type);
    return signalTypeName(kind) == type && kind != SignalType::error && kind != SignalType::connected &&
           kind != SignalType::ping && kind != SignalType::pong;
}

void FakeCallRelay::repeatNext(const QString &type, int copies)
{
    m_repeats.insert(type, copies);
}

void FakeCallRelay::reorderNext(const QString &type)
{
    m_reorders.insert(type);
}

void FakeCallRelay::dropNext(const QString &type)
{
    m_drops.insert(type);
}

QList<FakeCallRelayRecord> FakeCallRelay::records(const QString &type) const
{
    QList<FakeCallRelayRecord> matching;
    for (const FakeCallRelayRecord &record : m_records)
        if (record.type == type) matching.append(record);
    return matching;
}

QString FakeCallRelay::userOf(int connectionId) const
{
    for (const FakeWebSocketClient &client : m_endpoint.clients())
        if (client.connectionId == connectionId) return client.session.userId;
    return {};
}

void FakeCallRelay::receive(const FakeWebSocketFrame &frame)
{
    const QJsonObject json = frame.json();
    const QString type = json.value(u"type"_s).toString();
    if (!carries(type)) return;

    FakeCallRelayRecord record;
    record.connectionId = frame.connectionId;
    record.senderId = userOf(frame.connectionId);
    record.type = type;
    QJsonObject data = json.value(u"data"_s).toObject();
    record.targetId = relayText(data, u"targetId"_s);
    // The server knows who sent it; what the client claims does not count.
    data.insert(u"senderId"_s, record.senderId);
    data.insert(u"timestamp"_s, now().toMSecsSinceEpoch());
    record.frame = QJsonObject{{u"type"_s, type}, {u"data"_s, data}};

    const auto finish = [this](FakeCallRelayRecord done) {
        m_records.append(done);
        emit handled(done);
    };
    if (type == u"callHeartbeat"_s) {
        record.outcome = FakeCallRelayRecord::Outcome::consumed;
        finish(record);
        return;
    }
    if (type == u"mediaStateSync"_s) {
        record.outcome = FakeCallRelayRecord::Outcome::consumed;
        finish(record);
        answerMediaStateSync(record.senderId, frame.connectionId, data);
        return;
    }
    if (type == u"mediaState"_s) {
        const QString roomId = relayText(data, u"roomId"_s);
        const QJsonObject payload = data.value(u"payload"_s).toObject();
        QJsonObject states = m_mediaStates.value(roomId);
        states.insert(record.senderId, QJsonObject{{u"isMuted"_s, payload.value(u"isMuted"_s).toBool()},
                                                   {u"isCameraOff"_s, payload.value(u"isCameraOff"_s).toBool()}});
        m_mediaStates.insert(roomId, states);
    }
    if (type == u"callInvite"_s) {
        // The host's invitations tell the call's type to whoever asks for the active call.
        const QString roomId = relayText(data, u"roomId"_s);
        if (m_activeRooms.contains(roomId)) {
            m_activeRooms[roomId].callType =
                data.value(u"payload"_s).toObject().value(u"callType"_s).toString(u"voice"_s);
            publishActiveCall(roomId);
        }
    }
    if (type == u"callInvite"_s) keepPendingCall(record.senderId, data);
    followInvitation(record.senderId, type, data);
    const QStringList addressees = addresseesOf(record.senderId, type, data);
    if (m_drops.remove(type)) {
        record.outcome = FakeCallRelayRecord::Outcome::dropped;
        finish(record);
        return;
    }
    if (m_reorders.remove(type)) {
        record.outcome = FakeCallRelayRecord::Outcome::held;
        for (const QString &userId : addressees)
            m_held.append({.recordIndex = m_records.size(), .userId = userId});
        finish(record);
        return;
    }

    m_records.append(record);
    const qsizetype index = m_records.size() - 1;
    const int copies = m_repeats.contains(type) ? m_repeats.take(type) : 1;
    const int written = write(index, addressees, copies);
    m_records[index].outcome =
        written > 0 ? FakeCallRelayRecord::Outcome::relayed : FakeCallRelayRecord::Outcome::noSocket;
    for (const QString &userId : addressees)
        releaseHeld(userId);
    emit handled(m_records.at(index));
    if (type == u"callAccept"_s) stopOtherDevicesRinging(record.senderId, frame.connectionId, data);
}

QJsonObject FakeCallRelay::signalAbout(const QString &type, const QString &senderId, const QString &targetId,
                                       const QJsonObject &call, const QJsonObject &payload)
{
    const QJsonObject data{
        {u"senderId"_s, senderId},
        {u"targetId"_s, targetId},
        {u"sessionId"_s, call.value(u"sessionId"_s)},
        {u"roomId"_s, call.value(u"roomId"_s)},
        {u"conversationId"_s, call.value(u"conversationId"_s)},
        {u"payload"_s, payload},
        {u"timestamp"_s, now().toMSecsSinceEpoch()},
    };
    return {{u"type"_s, type}, {u"data"_s, data}};
}

void FakeCallRelay::stopOtherDevicesRinging(const QString &userId, int answeringConnection, const QJsonObject &accept)
{
    // A group invitation answered elsewhere is withdrawn from the other
    // devices; a one-to-one call tells them it was answered.
    const bool conference = relayText(accept, u"roomId"_s).startsWith(u"conf_"_s);
    const QJsonObject busy =
        signalAbout(conference ? u"callCancel"_s : u"callBusy"_s, userId, userId, accept,
                    conference ? QJsonObject() : QJsonObject{{u"reason"_s, u"acceptedOnOtherDevice"_s}});
    bool written = false;
    const QList<FakeWebSocketClient> clients = m_endpoint.clients();
    for (const FakeWebSocketClient &client : clients) {
        if (!client.open || client.session.userId != userId || client.connectionId == answeringConnection) continue;
        written = m_endpoint.sendFrameToConnection(client.connectionId, busy) > 0 || written;
    }
    if (written) m_serverFrames.append(busy);
}

void FakeCallRelay::answerMediaStateSync(const QString &userId, int connectionId, const QJsonObject &sync)
{
    const QString roomId = relayText(sync, u"roomId"_s);
    QJsonObject states = m_mediaStates.value(roomId);
    states.remove(userId);
    const QJsonObject snapshot{
        {u"type"_s, u"mediaStateSnapshot"_s},
        {u"data"_s, QJsonObject{{u"senderId"_s, u"server"_s},
                                {u"targetId"_s, userId},
                                {u"roomId"_s, roomId},
                                {u"sessionId"_s, sync.value(u"sessionId"_s)},
                                {u"conversationId"_s, sync.value(u"conversationId"_s)},
                                {u"timestamp"_s, now().toMSecsSinceEpoch()},
                                {u"payload"_s, QJsonObject{{u"states"_s, states}}}}},
    };
    m_serverFrames.append(snapshot);
    m_endpoint.sendFrameToConnection(connectionId, snapshot);
}

void FakeCallRelay::followConferences(FakeConferenceEndpoint &endpoint)
{
    m_conferences = &endpoint;
    connect(&endpoint, &FakeConferenceEndpoint::memberJoined, this, &FakeCallRelay::conferenceMemberJoined);
    connect(&endpoint, &FakeConferenceEndpoint::memberLeft, this, &FakeCallRelay::conferenceMemberLeft);
}

void FakeCallRelay::conferenceMemberJoined(const FakeConferenceMember &member)
{
    m_rooms[member.roomId].insert(member.userId);
    if (member.isHost && !member.conversationId.isEmpty())
        m_activeRooms.insert(member.roomId, ActiveRoom{.conversationId = member.conversationId,
                                                       .sessionId = member.sessionId,
                                                       .hostId = member.userId,
                                                       .hostName = member.userName,
                                                       .hostAvatar = member.userAvatar,
                                                       .createdAt = IsoDateTime::fromDateTime(now()).toString()});
    publishActiveCall(member.roomId);
    const QJsonObject data{
        {u"senderId"_s, member.userId},
        {u"roomId"_s, member.roomId},
        {u"sessionId"_s, member.sessionId},
        {u"conversationId"_s, member.conversationId},
        {u"timestamp"_s, now().toMSecsSinceEpoch()},
        {u"payload"_s, QJsonObject{{u"userName"_s, member.userName}}},
    };
    for (const QString &userId : m_conferences->members(member.roomId)) {
        if (userId == member.userId) continue;
        QJsonObject addressed = data;
        addressed.insert(u"targetId"_s, userId);
        const QJsonObject frame{{u"type"_s, u"conferenceJoin"_s}, {u"data"_s, addressed}};
        m_serverFrames.append(frame);
        m_endpoint.sendFrameToUser(userId, frame);
    }
}

void FakeCallRelay::conferenceMemberLeft(const FakeConferenceMember &member)
{
    m_rooms[member.roomId].remove(member.userId);
    if (m_rooms[member.roomId].isEmpty()) m_rooms.remove(member.roomId);
    const auto active = m_activeRooms.constFind(member.roomId);
    if (active == m_activeRooms.cend()) return;
    if (active->hostId == member.userId || m_conferences->members(member.roomId).isEmpty()) {
        m_chat.setActiveCall(active->conversationId, {});
        m_activeRooms.remove(member.roomId);
        m_mediaStates.remove(member.roomId);
        return;
    }
    publishActiveCall(member.roomId);
}

void FakeCallRelay::publishActiveCall(const QString &roomId)
{
    const auto active = m_activeRooms.constFind(roomId);
    if (active == m_activeRooms.cend()) return;
    m_chat.setActiveCall(active->conversationId,
                         QJsonObject{{u"sessionId"_s, active->sessionId},
                                     {u"roomId"_s, roomId},
                                     {u"callerUserId"_s, active->hostId},
                                     {u"callerName"_s, active->hostName},
                                     {u"callerAvatar"_s, active->hostAvatar},
                                     {u"callType"_s, active->callType},
                                     {u"conversationId"_s, active->conversationId},
                                     {u"participantCount"_s, m_conferences->members(roomId).size()},
                                     {u"createdAt"_s, active->createdAt}});
}

QStringList FakeCallRelay::addresseesOf(const QString &senderId, const QString &type, const QJsonObject &data)
{
    const QString targetId = relayText(data, u"targetId"_s);
    const QString roomId = relayText(data, u"roomId"_s);
    if (!targetId.isEmpty()) {
        // An invitation and its acceptance make the two users the room's.
        if ((type == u"callInvite"_s || type == u"callAccept"_s) && !roomId.isEmpty())
            m_rooms[roomId].unite({senderId, targetId});
        return {targetId};
    }
    QStringList others;
    for (const QString &userId : m_rooms.value(roomId))
        if (userId != senderId) others.append(userId);
    others.sort();
    return others;
}

void FakeCallRelay::keepPendingCall(const QString &senderId, const QJsonObject &data)
{
    // Stored as the chat history keeps a call invitation: the payload's
    // fields with the signal's ids, in a message of the caller.
    QJsonObject content = data.value(u"payload"_s).toObject();
    content.insert(u"type"_s, u"callInvite"_s);
    for (const QString &key : {u"roomId"_s, u"sessionId"_s, u"targetId"_s})
        content.insert(key, data.value(key));
    m_chat.addPendingCall(QJsonObject{
        {u"objectId"_s, relayText(data, u"sessionId"_s)},
        {u"conversationId"_s, data.value(u"conversationId"_s)},
        {u"userId"_s, senderId},
        {u"createdAt"_s, IsoDateTime::fromDateTime(now()).toString()},
        {u"content"_s, content},
    });
}

int FakeCallRelay::write(qsizetype index, const QStringList &userIds, int copies)
{
    FakeCallRelayRecord &record = m_records[index];
    int written = 0;
    // Copied: a socket that fails while written to leaves the list.
    const QList<FakeWebSocketClient> clients = m_endpoint.clients();
    for (const FakeWebSocketClient &client : clients) {
        if (!client.open || !userIds.contains(client.session.userId)) continue;
        for (int copy = 0; copy < copies; ++copy) {
            if (m_endpoint.sendFrameToConnection(client.connectionId, record.frame) == 0) break;
            record.deliveredTo.append(client.connectionId);
        }
        ++written;
    }
    return written;
}

void FakeCallRelay::releaseHeld(const QString &userId)
{
    const QList<Held> held = m_held;
    m_held.removeIf([&userId](const Held &entry) { return entry.userId == userId; });
    for (const Held &entry : held) {
        if (entry.userId != userId) continue;
        const int written = write(entry.recordIndex, {userId}, 1);
        m_records[entry.recordIndex].outcome =
            written > 0 ? FakeCallRelayRecord::Outcome::relayed : FakeCallRelayRecord::Outcome::noSocket;
    }
}

int FakeCallRelay::pushLegacyCall(const QString &userId, const QString &senderId, const QString &sessionId,
                                  const QString &conversationId, const QString &callStatus)
{
    const QJsonObject data{
        {u"senderId"_s, senderId},
        {u"sessionId"_s, sessionId},
        {u"roomId"_s, u"call_"_s + conversationId},
        {u"targetId"_s, userId},
        {u"conversationId"_s, conversationId},
        {u"timestamp"_s, now().toMSecsSinceEpoch()},
        {u"payload"_s, QJsonObject{{u"callStatus"_s, callStatus}}},
    };
    return m_endpoint.sendFrameToUser(userId, QJsonObject{{u"type"_s, u"call"_s}, {u"data"_s, data}});
}

void FakeCallRelay::followInvitation(const QString &senderId, const QString &type, const QJsonObject &data)
{
    const QString sessionId = relayText(data, u"sessionId"_s);
    if (sessionId.isEmpty()) return;
    if (type == u"callInvite"_s) {
        if (m_noAnswerTimeout.count() <= 0 || m_unanswered.contains(sessionId)) return;
        auto *context = new QObject(this);
        m_unanswered.insert(sessionId, context);
        QJsonObject invite = data;
        invite.insert(u"senderId"_s, senderId);
        QTimer::singleShot(m_noAnswerTimeout, context, [this, invite] { endUnanswered(invite); });
        return;
    }
    static const QStringList answers{u"callAccept"_s, u"callReject"_s, u"callBusy"_s, u"callHangup"_s};
    if (answers.contains(type))
        if (QObject *context = m_unanswered.take(sessionId)) context->deleteLater();
}

void FakeCallRelay::endUnanswered(const QJsonObject &invite)
{
    const QString sessionId = relayText(invite, u"sessionId"_s);
    if (QObject *context = m_unanswered.take(sessionId)) context->deleteLater();
    const QString callerId = relayText(invite, u"senderId"_s);
    const QString calleeId = relayText(invite, u"targetId"_s);
    const auto frameOf = [&](const QString &type, const QString &from, const QString &to) {
        return QJsonObject{{u"type"_s, type},
                           {u"data"_s, QJsonObject{{u"senderId"_s, from},
                                                   {u"targetId"_s, to},
                                                   {u"sessionId"_s, sessionId},
                                                   {u"roomId"_s, invite.value(u"roomId"_s)},
                                                   {u"conversationId"_s, invite.value(u"conversationId"_s)},
                                                   {u"timestamp"_s, now().toMSecsSinceEpoch()},
                                                   {u"payload"_s, QJsonObject()}}}};
    };
    const QJsonObject noAnswer = frameOf(u"callNoAnswer"_s, calleeId, callerId);
    const QJsonObject cancel = frameOf(u"callCancel"_s, callerId, calleeId);
    m_serverFrames << noAnswer << cancel;
    m_endpoint.sendFrameToUser(callerId, noAnswer);
    m_endpoint.sendFrameToUser(calleeId, cancel);
}
