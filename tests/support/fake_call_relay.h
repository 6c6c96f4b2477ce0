#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>

class FakeChatModel;
class FakeConferenceEndpoint;
struct FakeConferenceMember;
class FakeWebSocketEndpoint;
struct FakeWebSocketFrame;

// One call frame a client sent, as the relay handled it.
struct FakeCallRelayRecord
{
    enum class Outcome {
        relayed,  // written to the addressee's sockets
        consumed, // taken by the server itself (callHeartbeat)
        noSocket, // the addressee has no open socket here
        dropped,  // dropNext() took it
        held,     // reorderNext() holds it for now; becomes relayed when written
    };

    int connectionId = 0; // the sending socket
    QString senderId;     // the user of the sending socket
    QString type;
    QString targetId; // as the frame named it; empty when none
    // The frame as written to the addressee (with "senderId" and "timestamp"
    // set), or as received when it was not written.
    QJsonObject frame;
    Outcome outcome = Outcome::relayed;
    QList<int> deliveredTo; // the connection ids written to, a repeat once per copy
};

// The fake server's relay of one-to-one call signals on the main WebSocket.
// A call frame ({"type": a call signal, "data": {...}}) from a client goes
// to every open socket of its data's "targetId", its data's "senderId" set
// to the sending socket's signed-in user (whatever the client wrote there)
// and "timestamp" set to the server's clock in epoch milliseconds. A frame
// without a targetId (mediaState, mediaStateSync) goes to the other users of
// its room, as the relayed callInvite and callAccept of that room made them
// known. A callAccept also stops the answering user's other devices: their
// sockets get callBusy {"reason": "acceptedOnOtherDevice"} (callCancel for a
// "conf_" room) with the call's session id, as sent by that user. callHeartbeat is consumed; a frame for a user without
// an open socket, or for an unknown room, is dropped. Every callInvite is also kept in the chat model's pending calls,
// for a receiver who signs in later. The last mediaState of each user is kept per room, and a mediaStateSync is
// answered to its socket with mediaStateSnapshot {"states": {user:
// {"isMuted", "isCameraOff"}}} of the room's other users.
//
// Transport frames (ping, pong, connected, error) and chat frames are not
// the relay's.
class FakeCallRelay : public QObject
{
    Q_OBJECT
public:
    FakeCallRelay(FakeWebSocketEndpoint &endpoint, FakeChatModel &chat, QObject *parent = nullptr);
    ~FakeCallRelay() override;

    // A call signal of `type` from `senderId` to `targetId` about the call of
    // `call` (its sessionId, roomId and conversationId), stamped now, as the
    // server writes it.
    static QJsonObject signalAbout(const QString &type, const QString &senderId, const QString &targetId,
                                   const QJsonObject &call, const QJsonObject &payload = {});

    // Whether frames of `type` are call signals the relay carries: every signal
    // kind but the transport's own frames (ping, pong, connected, error).
    static bool carries(const QString &type);

    // The next frame of `type` is written `copies` times.
    void repeatNext(const QString &type, int copies = 2);
    // The next frame of `type` is held back and written right after the next
    // frame written to the same user.
    void reorderNext(const QString &type);
    // The next frame of `type` is dropped.
    void dropNext(const QString &type);

    // A call signal in the older form, {"type": "call", "data": {"senderId",
    // "sessionId", "roomId", "targetId", "conversationId", "payload":
    // {"callStatus"}}}, to every open socket of `userId`. How many sockets
    // it was written to.
    int pushLegacyCall(const QString &userId, const QString &senderId, const QString &sessionId,
                       const QString &conversationId, const QString &callStatus);

    // From now on an invitation that no callAccept, callReject, callBusy or
    // callHangup of its session answers within `timeout` ends as the server
    // ends it: callNoAnswer to the caller (as from the callee) and callCancel
    // to the callee (as from the caller). Zero, the default: never.
    void setNoAnswerTimeout(std::chrono::milliseconds timeout) { m_noAnswerTimeout = timeout; }
    // The server's own frames sent that way, as {"type", "data"} with the addressee in "targetId".
    const QList<QJsonObject> &serverFrames() const { return m_serverFrames; }

    // From now on the rooms of the forwarding unit's `endpoint` count too:
    // a member who joins one becomes one of the room's users (mediaState
    // reaches it), and the room's other members get conferenceJoin
    // {"userName"} from it on the main socket. The host's conferenceCreate
    // makes the room the conversation's active call ("message/activeCall")
    // until the host leaves or the room empties.
    void followConferences(FakeConferenceEndpoint &endpoint);

    // In arrival order; with a type, those of that type only.
    const QList<FakeCallRelayRecord> &records() const { return m_records; }
    QList<FakeCallRelayRecord> records(const QString &type) const;

signals:
    // After a frame was handled.
    void handled(const FakeCallRelayRecord &record);

private:
    struct Held
    {
        qsizetype recordIndex = 0;
        QString userId;
    };

    void receive(const FakeWebSocketFrame &frame);
    QString userOf(int connectionId) const;
    // The users a frame of `senderId` goes to.
    QStringList addresseesOf(const QString &senderId, const QString &type, const QJsonObject &data);
    void keepPendingCall(const QString &senderId, const QJsonObject &data);
    // Writes the frame of the record at `index` to the open sockets of `userIds`; how many.
    int write(qsizetype index, const QStringList &userIds, int copies);
    // Writes what reorderNext() held for `userId`.
    void releaseHeld(const QString &userId);
    // Starts or stops the wait for an answer to the invitation of `data`.
    void followInvitation(const QString &senderId, const QString &type, const QJsonObject &data);
    void endUnanswered(const QJsonObject &invite);
    // A call answered on one socket of `userId`: the user's other sockets
    // get callBusy {"reason": "acceptedOnOtherDevice"}, as from that user.
    void stopOtherDevicesRinging(const QString &userId, int answeringConnection, const QJsonObject &accept);
    // The last media states of the room's users but `userId`, to its socket.
    void answerMediaStateSync(const QString &userId, int connectionId, const QJsonObject &sync);
    void conferenceMemberJoined(const FakeConferenceMember &member);
    void conferenceMemberLeft(const FakeConferenceMember &member);
    // The active call of the room `roomId` of the unit as the chat model reports it.
    void publishActiveCall(const QString &roomId);

    FakeWebSocketEndpoint &m_endpoint;
    FakeChatModel &m_chat;
    QHash<QString, int> m_repeats; // by type: copies of its next frame
    QSet<QString> m_reorders;
    QSet<QString> m_drops;
    QList<Held> m_held;
    QHash<QString, QSet<QString>> m_rooms; // room id -> its users
    QList<FakeCallRelayRecord> m_records;
    std::chrono::milliseconds m_noAnswerTimeout{0};
    QHash<QString, QObject *> m_unanswered; // session id -> the timer's context
    QList<QJsonObject> m_serverFrames;
    QHash<QString, QJsonObject> m_mediaStates; // room id -> user id -> {"isMuted", "isCameraOff"}
    FakeConferenceEndpoint *m_conferences = nullptr;
    // The unit's rooms that are a conversation's active call, by room id.
    struct ActiveRoom
    {
        QString conversationId;
        QString sessionId;
        QString hostId;
        QString hostName;
        QString hostAvatar;
        QString callType = QStringLiteral("voice");
        QString createdAt;
    };
    QHash<QString, ActiveRoom> m_activeRooms;
};
