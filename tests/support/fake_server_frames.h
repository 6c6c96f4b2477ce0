#pragma once

#include "server_crypto.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Frames the fake server pushes to a client, and the glued texts a real
// server sends when several frames leave in one WebSocket message. Send them
// with FakeWebSocketEndpoint::sendFrame, sendFrameToUser or
// sendFrameToConnection (one frame, sealed for sessions with keys) or
// sendText (a text exactly as built here).
namespace FakeServerFrames {

QJsonObject pong();
QJsonObject kickOut();
QJsonObject passwordReset();
// {"type":"error","data":{"code":code,"message":message}}; any JSON value as code.
QJsonObject error(const QJsonValue &code, const QString &message);
// The acknowledgement of a chat message sent with `tempMessageId`.
QJsonObject messageSent(const QString &tempMessageId, const QString &messageId, const QString &conversationId);
// The acknowledgement carrying the stored `message`, with "tempMessageId" when given.
QJsonObject messageSent(const QJsonObject &message, const std::optional<QString> &tempMessageId);
// {"tempMessageId", "message", and "reason" when given}: the server refused the message sent with that id.
QJsonObject messageError(const QString &tempMessageId, const QString &message,
                         const std::optional<QString> &reason = std::nullopt);
// A chat message with the fields every reader requires.
QJsonObject newMessage(const QString &messageId, const QString &conversationId, const QString &text);
// A chat message as the server stored it.
QJsonObject newMessage(const QJsonObject &message);
// One entry of a read update: a message and how many members have read it.
struct MessageReadItem
{
    QString messageId;
    int readCount = 0;
};
// {"conversationId", "items": [{"messageId", "readCount"}]}: messages of the receiver read by others.
QJsonObject messageRead(const QString &conversationId, const QList<MessageReadItem> &items);
// {"conversationId", "toCreatedAt", and "toObjectId" when given}: the receiver's
// messages up to that point (by time, then id) have been read.
QJsonObject messageReadCursor(const QString &conversationId, const QString &toCreatedAt,
                              const std::optional<QString> &toObjectId = std::nullopt);
// A recall: the whole message as newMessage writes it with a system notice as
// content, "isRevoked" true and the text it had under "originalContent" when given.
QJsonObject messageRecalled(const QString &messageId, const QString &conversationId,
                            const std::optional<QString> &originalContent = std::nullopt);
// A recall carrying `message` as it is.
QJsonObject messageRecalled(const QJsonObject &message);
// {"conversationId", "messageIds", and "objectId" when given}: messages the server deleted.
QJsonObject messageDeleted(const QString &conversationId, const QStringList &messageIds,
                           const std::optional<QString> &objectId = std::nullopt);
// {"tempMessageId", and "message" when given}: the sent message may hold a sensitive word.
QJsonObject sensitiveWarning(const QString &tempMessageId, const std::optional<QString> &message = std::nullopt);
// {"objectId", "title"}: a type with no route of its own on the client.
QJsonObject announcementPublished(const QString &announcementId, const QString &title);
// "conversationUpdated" carrying `conversation`, a record the caller built.
QJsonObject conversationUpdated(const QJsonObject &conversation);
// "conversationUpdated" carrying the record `recordId` of "u1001" in the one-to-one
// conversation `infoId`, with the peer `peerId` as "toUser" (objectId, nickname, avatar).
QJsonObject conversationUpdated(const QString &recordId, const QString &infoId, const QString &peerId);
// "conversationInfoUpdated" carrying `info`, a conversation's shared info.
QJsonObject conversationInfoUpdated(const QJsonObject &info);
// "conversationMemberChange" {"group_id"}: the members of that group changed.
QJsonObject conversationMemberChange(const QString &groupId);
// "conversationUnreadCountUpdated" {"conversationId", "unreadCount"}; any JSON value as count.
QJsonObject conversationUnreadCountUpdated(const QString &conversationId, const QJsonValue &unreadCount);
// A frame of `type` carrying `data` as it is, for shapes the builders above do not make.
QJsonObject frameWithData(const QString &type, const QJsonObject &data);
// A call signal of `type` ("callInvite", "offer", ...) from `senderId`.
QJsonObject callSignal(const QString &type, const QString &senderId, const QString &sessionId,
                       const QJsonObject &payload = {});

// The frames' compact JSON texts back to back, without separators.
QString glued(const QList<QJsonObject> &frames);
// Each frame sealed as an envelope, the envelopes back to back.
QString sealedGlued(const QList<QJsonObject> &frames, const ServerCrypto::Keys &keys, qint64 timestampMs);
// One envelope whose signature does not match its data.
QString tamperedEnvelope(const QJsonObject &frame, const ServerCrypto::Keys &keys, qint64 timestampMs);

} // namespace FakeServerFrames
