#pragma once

#include "fake_conversation_pushes.h"
#include "fake_server_frames.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

class FakeChatRoutes;
class FakeWebSocketEndpoint;
struct FakeWebSocketFrame;

// How the server acknowledges one chat message.
struct FakeAcknowledgement
{
    // After this delay; none: never acknowledged.
    std::optional<std::chrono::milliseconds> delay = std::chrono::milliseconds(0);
    int copies = 1;                // how many "messageSent" frames go out for it
    bool withTempMessageId = true; // false: "messageSent" whose data has no "tempMessageId"
    // The stored message also goes as "newMessage" to the sending socket,
    // when it is stored, before any acknowledgement.
    bool pushToSender = false;
    // The message in "messageSent" carries this "conversationId" in place of
    // its own; what is stored and pushed keeps its own.
    std::optional<QString> acknowledgedConversationId;
    // A "sensitiveWarning" {tempMessageId, message} to the sending socket when
    // the message is stored, before any acknowledgement.
    bool sensitiveWarning = false;
    std::optional<QString> sensitiveWarningText; // none: the warning has no "message"
};
Q_DECLARE_METATYPE(FakeAcknowledgement)

// A "clientStatus" or "conversationView" frame a client sent.
struct FakeClientReport
{
    int connectionId = 0;
    QString userId; // the sending session's user
    QString type;
    QJsonValue data;         // the frame's "data" as sent; undefined when it had none
    qint64 receivedAtMs = 0; // FakeWebSocketEndpoint::steadyMs()
    bool encrypted = false;  // it came as an envelope
};

// One "newMessage" frame as the exchange handled it.
struct FakeMessageArrival
{
    enum class Outcome { stored, duplicate, refused, malformed };
    int connectionId = 0;
    QString userId; // the sending session's user
    QString tempMessageId;
    qint64 receivedAtMs = 0; // FakeWebSocketEndpoint::steadyMs()
    Outcome outcome = Outcome::stored;
    QString messageId;                      // the server id (stored and duplicate)
    std::optional<qint64> acknowledgedAtMs; // when the first "messageSent" for it was written
};

// The fake server's side of chat on the WebSocket: messages clients send,
// and every chat event it pushes. Pushes are sealed like every frame and go
// at once to the open sockets of their addressees; a user's sockets are all
// the sessions of that user (their devices).
//
// A "newMessage" frame is sent by the user of the session its socket belongs
// to, whatever the frame's own "userId" says. Its data needs a text
// "tempMessageId", a text "conversationId" and a "content" object; a frame
// without them is recorded malformed and answered with nothing. The sender
// must take part in the conversation: a group by its info's members, a
// one-to-one "sc_<a>_<b>" as a or b, a file transfer "file_<user>" as that
// user. A conversation the sender is no part of, one that is dismissed or
// left, and a one-to-one whose peer removed the sender (setRemovedBy) are
// refused with "messageError" to the sending socket only. Otherwise the
// message is stored in the chat model, acknowledged with "messageSent" (the
// stored message plus "tempMessageId") to the sending socket as scripted,
// and pushed as "newMessage" at once to the other members' open sockets and
// to the sender's other sockets. Stored, it counts unread for the other
// members (FakeChatModel::addSentMessage). A second frame with a temporary
// id the same user sent before stores and pushes nothing; it is acknowledged
// again with the message stored the first time.
//
// Every "clientStatus" and "conversationView" frame is recorded as a
// FakeClientReport, and answered with nothing.
//
// Pushes that follow the chat paths (FakeChatRoutes):
// - "message/batchRead" that marks messages read pushes "messageRead"
//   {conversationId, items: [{messageId, readCount}]} to each sender of
//   newly read messages, with only their own, and
//   "conversationUnreadCountUpdated" {conversationId (the info id),
//   unreadCount (of the reader's record, lowered)} to the reader.
// - "message/revoke" pushes "messageRecalled" with the recalled message as
//   stored to every member of the conversation, the sender's other devices
//   included; not to the sockets of the session that asked (by its token),
//   which changed its own copy.
// - "message/delete" pushes "messageDeleted" {conversationId, messageIds
//   (those stored among the body's)} to the other devices of the user who
//   deleted them (not the asking session's sockets).
// - The conversation and group paths push "conversationUpdated",
//   "conversationInfoUpdated" and "conversationMemberChange":
//   FakeConversationPushes, which the exchange runs, has the rules.
//
// Pushes a test scripts: deliver() and deliverBurst() (messages of another
// user), pushReadCursor() and pushReadCounts() ("messageRead" in either
// form). Any other frame, to any user: FakeWebSocketEndpoint::sendFrameToUser
// with a frame of FakeServerFrames.
class FakeMessageExchange : public QObject
{
    Q_OBJECT
public:
    FakeMessageExchange(FakeWebSocketEndpoint &endpoint, FakeChatRoutes &routes, QObject *parent = nullptr);
    ~FakeMessageExchange() override;

    // Every message without a script of its own.
    void setDefaultAcknowledgement(FakeAcknowledgement acknowledgement);
    // The message the client sends with this temporary id.
    void scriptAcknowledgement(const QString &tempMessageId, FakeAcknowledgement acknowledgement);
    // A message whose content has this "text", for a temporary id the test
    // cannot know; a script by temporary id wins over it.
    void scriptAcknowledgementForText(const QString &text, FakeAcknowledgement acknowledgement);
    // In arrival order.
    const QList<FakeMessageArrival> &arrivals() const;
    // `peerId` removed `userId` from their contacts: one-to-one messages from
    // `userId` to `peerId` are refused with reason "deletedBy".
    void setRemovedBy(const QString &peerId, const QString &userId);
    // In arrival order; with a type, those of that type only.
    const QList<FakeClientReport> &reports() const;
    QList<FakeClientReport> reports(const QString &type) const;

    // A message `senderId` sends from a device with no socket here: stored
    // like a sent one (it counts unread for the other members) at the
    // clock's time, yet never before the conversation's newest message (one
    // millisecond after it at least, so messages sort in the order
    // delivered), and pushed as "newMessage" to every open socket of the
    // conversation's members (as for a sent message), the sender's included.
    // Nothing is refused: it goes into dismissed and left conversations too,
    // to whoever is listed. The message as stored.
    QJsonObject deliver(const QString &senderId, const QString &conversationId, const QJsonObject &content);
    // `count` text messages delivered one after the other, with the texts
    // "<text> 1" to "<text> <count>"; as stored, in order.
    QList<QJsonObject> deliverBurst(const QString &senderId, const QString &conversationId, int count,
                                    const QString &text = QStringLiteral("Burst"));
    // "messageRead" {conversationId, toCreatedAt, and toObjectId when given}
    // to every open socket of `userId`: their messages up to there are read.
    // How many sockets it was written to.
    int pushReadCursor(const QString &userId, const QString &conversationId, const QString &toCreatedAt,
                       const std::optional<QString> &toObjectId = std::nullopt);
    // "messageRead" {conversationId, items} with these counts, to every open
    // socket of `userId`. How many sockets it was written to.
    int pushReadCounts(const QString &userId, const QString &conversationId,
                       const QList<FakeServerFrames::MessageReadItem> &items);

signals:
    void arrived(const FakeMessageArrival &arrival);      // after it was handled
    void acknowledged(const FakeMessageArrival &arrival); // after the first "messageSent" of it was written
    void reported(const FakeClientReport &report);

private:
    // Why a sender may not write into a conversation.
    struct Refusal
    {
        QString message;
        std::optional<QString> reason;
    };

    void receive(const FakeWebSocketFrame &frame);
    void receiveMessage(const FakeWebSocketFrame &frame);
    void record(const FakeWebSocketFrame &frame);
    // The script of a message: by temporary id, by text, or the default.
    FakeAcknowledgement scriptOf(const QString &tempMessageId, const QJsonObject &content) const;
    // The user whose session the socket was opened for.
    QString userOf(int connectionId) const;
    // Fills in the arrival's outcome and id; answers and pushes what goes out at once.
    void handle(FakeMessageArrival &arrival, const QJsonObject &data);
    std::optional<Refusal> refusal(const QString &senderId, const QString &conversationId) const;
    // The users who take part in the conversation as `senderId` sees it: both
    // of a one-to-one the sender is one of, the owner of a file transfer, a
    // group's info members; none of a conversation the sender is no part of.
    QStringList membersOf(const QString &senderId, const QString &conversationId) const;
    // Writes the acknowledgement of the arrival at `index` now or schedules it.
    void acknowledge(qsizetype index, const QJsonObject &message, const FakeAcknowledgement &script);
    bool writeAcknowledgement(qsizetype index, const QJsonObject &message, const FakeAcknowledgement &script);
    // Pushes `frame` to the open sockets of the conversation's members and of
    // the sender, all but the socket of `skippedConnection`.
    void pushToMembers(const QString &senderId, const QString &conversationId, const QJsonObject &frame,
                       std::optional<int> skippedConnection);
    void pushReads(const QString &readerId, const QString &conversationId, const QList<QJsonObject> &messages);
    // Both go to the user's other devices, not to the socket of the session
    // that made the request: that client changed its own copy already.
    void pushRecall(const QString &userId, const QString &conversationId, const QJsonObject &message,
                    const QString &requestToken);
    void pushDeletion(const QString &userId, const QString &conversationId, const QStringList &messageIds,
                      const QString &requestToken);

    FakeWebSocketEndpoint &m_endpoint;
    FakeChatRoutes &m_routes;
    FakeAcknowledgement m_defaultAcknowledgement;
    QHash<QString, FakeAcknowledgement> m_scripts;       // by temporary id
    QHash<QString, FakeAcknowledgement> m_scriptsByText; // by the content's "text"
    QList<FakeMessageArrival> m_arrivals;
    QList<FakeClientReport> m_reports;
    QHash<std::pair<QString, QString>, QJsonObject> m_stored; // (sender, temporary id) -> the stored message
    QSet<std::pair<QString, QString>> m_removedBy;            // (peer, user)
    FakeConversationPushes m_conversationPushes;
};
