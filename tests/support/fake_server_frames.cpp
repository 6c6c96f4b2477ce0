/*
 * Builds the JSON frames a fake server pushes, and the texts that carry several of them or a badly
 * signed one. The frame builders go through typed(), which sets "type" and, where there is a
 * payload, "data". They return plain objects and keep no state, so a test can alter a frame before
 * sending it. The text builders at the end write such objects as compact JSON, with or without
 * sealing. Ids and times that a caller can't pass are fixed, so the same arguments give the same
 * frame.
 */
#include "fake_server_frames.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace FakeServerFrames {

namespace {
// Stands in each "createdAt" and "updatedAt" filled in here, so two messages built by
// chatMessage() tie on time and only their ids tell them apart.
const QString kFrameTime = u"2026-03-04T05:06:07.123Z"_s;
// The signed-in user the frames are addressed to.
const QString kFrameSelfId = u"u1001"_s;

// Leaves the "data" key out altogether, rather than writing an empty object.
QJsonObject typed(const QString &type)
{
    QJsonObject frame;
    frame.insert(u"type"_s, type);
    return frame;
}

// An empty `data` is still written, as "data":{}, unlike in the overload above.
QJsonObject typed(const QString &type, const QJsonObject &data)
{
    QJsonObject frame = typed(type);
    frame.insert(u"data"_s, data);
    return frame;
}

// The fields every reader of a chat message requires, sent by "u2002".
QJsonObject chatMessage(const QString &messageId, const QString &conversationId, const QJsonObject &content)
{
    QJsonObject data;
    data.insert(u"objectId"_s, messageId);
    data.insert(u"createdAt"_s, kFrameTime);
    data.insert(u"userId"_s, u"u2002"_s);
    data.insert(u"conversationId"_s, conversationId);
    data.insert(u"content"_s, content);
    return data;
}

// QJsonObject keeps its keys sorted, so "data" comes before "type" in the text whatever the order
// of insertion.
QByteArray compact(const QJsonObject &frame)
{
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}
} // namespace

QJsonObject pong()
{
    return typed(u"pong"_s);
}

QJsonObject kickOut()
{
    return typed(u"kickOut"_s);
}

QJsonObject passwordReset()
{
    return typed(u"passwordReset"_s);
}

QJsonObject error(const QJsonValue &code, const QString &message)
{
    QJsonObject data;
    // Inserting an undefined value removes the key, so an undefined `code` gives an error frame
    // without "code"; a null one is written as null.
    data.insert(u"code"_s, code);
    data.insert(u"message"_s, message);
    return typed(u"error"_s, data);
}

QJsonObject messageSent(const QString &tempMessageId, const QString &messageId, const QString &conversationId)
{
    QJsonObject data;
    data.insert(u"tempMessageId"_s, tempMessageId);
    data.insert(u"objectId"_s, messageId);
    data.insert(u"conversationId"_s, conversationId);
    data.insert(u"createdAt"_s, kFrameTime);
    return typed(u"messageSent"_s, data);
}

QJsonObject messageSent(const QJsonObject &message, const std::optional<QString> &tempMessageId)
{
    QJsonObject data = message;
    // Replaces a "tempMessageId" already in `message`; without an argument, one that is there
    // stays.
    if (tempMessageId) data.insert(u"tempMessageId"_s, *tempMessageId);
    return typed(u"messageSent"_s, data);
}

QJsonObject messageError(const QString &tempMessageId, const QString &message, const std::optional<QString> &reason)
{
    QJsonObject data;
    data.insert(u"tempMessageId"_s, tempMessageId);
    data.insert(u"message"_s, message);
    // Only an absent reason leaves the key out; an empty string is written as "". The other
    // optional arguments in these builders work the same way.
    if (reason) data.insert(u"reason"_s, *reason);
    return typed(u"messageError"_s, data);
}

QJsonObject newMessage(const QString &messageId, const QString &conversationId, const QString &text)
{
    return newMessage(chatMessage(messageId, conversationId, {{u"type"_s, u"text"_s}, {u"text"_s, text}}));
}

QJsonObject newMessage(const QJsonObject &message)
{
    return typed(u"newMessage"_s, message);
}

QJsonObject messageRead(const QString &conversationId, const QList<MessageReadItem> &items)
{
    // Stays an empty array when there are no items, so the "items" key is always there.
    QJsonArray array;
    for (const MessageReadItem &item : items)
        array.append(QJsonObject{{u"messageId"_s, item.messageId}, {u"readCount"_s, item.readCount}});
    QJsonObject data;
    data.insert(u"conversationId"_s, conversationId);
    data.insert(u"items"_s, array);
    return typed(u"messageRead"_s, data);
}

QJsonObject messageReadCursor(const QString &conversationId, const QString &toCreatedAt,
                              const std::optional<QString> &toObjectId)
{
    // Has the same type as messageRead(); a reader can tell the two forms apart only by their
    // fields, "items" there and "toCreatedAt" here.
    QJsonObject data;
    data.insert(u"conversationId"_s, conversationId);
    data.insert(u"toCreatedAt"_s, toCreatedAt);
    if (toObjectId) data.insert(u"toObjectId"_s, *toObjectId);
    return typed(u"messageRead"_s, data);
}

QJsonObject messageRecalled(const QString &messageId, const QString &conversationId,
                            const std::optional<QString> &originalContent)
{
    // chatMessage() fixes the sender to "u2002". To recall a message of another sender, pass the
    // whole message to the overload below.
    QJsonObject data =
        chatMessage(messageId, conversationId, {{u"type"_s, u"system"_s}, {u"text"_s, u"撤回了一条消息"_s}});
    data.insert(u"isRevoked"_s, true);
    if (originalContent) data.insert(u"originalContent"_s, *originalContent);
    return typed(u"messageRecalled"_s, data);
}

QJsonObject messageRecalled(const QJsonObject &message)
{
    return typed(u"messageRecalled"_s, message);
}

QJsonObject messageDeleted(const QString &conversationId, const QStringList &messageIds,
                           const std::optional<QString> &objectId)
{
    QJsonObject data;
    data.insert(u"conversationId"_s, conversationId);
    data.insert(u"messageIds"_s, QJsonArray::fromStringList(messageIds));
    if (objectId) data.insert(u"objectId"_s, *objectId);
    return typed(u"messageDeleted"_s, data);
}

QJsonObject sensitiveWarning(const QString &tempMessageId, const std::optional<QString> &message)
{
    QJsonObject data;
    data.insert(u"tempMessageId"_s, tempMessageId);
    if (message) data.insert(u"message"_s, *message);
    return typed(u"sensitiveWarning"_s, data);
}

QJsonObject announcementPublished(const QString &announcementId, const QString &title)
{
    return typed(u"announcementPublished"_s, {{u"objectId"_s, announcementId}, {u"title"_s, title}});
}

QJsonObject conversationUpdated(const QJsonObject &conversation)
{
    return typed(u"conversationUpdated"_s, conversation);
}

QJsonObject conversationUpdated(const QString &recordId, const QString &infoId, const QString &peerId)
{
    // The conversation itself, known by `infoId`. It is nested in the user's own record of it,
    // which has `recordId` as its "objectId"; mixing up the two ids would point the client at the
    // wrong object.
    const QJsonObject info{
        {u"objectId"_s, infoId},
        {u"createdAt"_s, kFrameTime},
        {u"updatedAt"_s, kFrameTime},
        {u"userId"_s, kFrameSelfId},
        {u"status"_s, u"normal"_s},
        {u"type"_s, u"single"_s},
        {u"members"_s, QJsonArray{kFrameSelfId, peerId}},
    };
    // For the peer "u2002" this gives the nickname "用户 u2002" and the avatar
    // "/files/avatar_u2002.png".
    const QJsonObject peer{{u"objectId"_s, peerId},
                           {u"nickname"_s, u"用户 "_s + peerId},
                           {u"avatar"_s, u"/files/avatar_%1.png"_s.arg(peerId)}};
    return conversationUpdated(QJsonObject{
        {u"objectId"_s, recordId},
        {u"createdAt"_s, kFrameTime},
        {u"updatedAt"_s, kFrameTime},
        {u"type"_s, u"single"_s},
        {u"userId"_s, kFrameSelfId},
        {u"status"_s, u"normal"_s},
        {u"unreadCount"_s, 0},
        {u"info"_s, info},
        {u"toUser"_s, peer},
    });
}

QJsonObject conversationInfoUpdated(const QJsonObject &info)
{
    return typed(u"conversationInfoUpdated"_s, info);
}

QJsonObject conversationMemberChange(const QString &groupId)
{
    // This key is written with an underscore, unlike "conversationId" and the others in these
    // frames.
    return typed(u"conversationMemberChange"_s, {{u"group_id"_s, groupId}});
}

QJsonObject conversationUnreadCountUpdated(const QString &conversationId, const QJsonValue &unreadCount)
{
    QJsonObject data;
    data.insert(u"conversationId"_s, conversationId);
    data.insert(u"unreadCount"_s, unreadCount);
    return typed(u"conversationUnreadCountUpdated"_s, data);
}

QJsonObject frameWithData(const QString &type, const QJsonObject &data)
{
    return typed(type, data);
}

QJsonObject callSignal(const QString &type, const QString &senderId, const QString &sessionId,
                       const QJsonObject &payload)
{
    QJsonObject data;
    // A session "s1" gets the room "call_s1".
    data.insert(u"roomId"_s, u"call_"_s + sessionId);
    data.insert(u"sessionId"_s, sessionId);
    data.insert(u"senderId"_s, senderId);
    // The target and the conversation are fixed: a call from a sender other than "u2002" still
    // names the conversation of "u1001" and "u2002".
    data.insert(u"targetId"_s, kFrameSelfId);
    data.insert(u"conversationId"_s, u"sc_u1001_u2002"_s);
    data.insert(u"payload"_s, payload);
    // The cast picks the integer constructor of QJsonValue; where the literal has type long, the
    // call would be ambiguous without it.
    data.insert(u"timestamp"_s, qint64(1772600767089));
    return typed(type, data);
}

QString glued(const QList<QJsonObject> &frames)
{
    // pong() and kickOut() together give {"type":"pong"}{"type":"kickOut"}, which is not one valid
    // JSON document: the reader has to find the border itself. An empty list gives an empty text.
    QByteArray text;
    for (const QJsonObject &frame : frames)
        text += compact(frame);
    return QString::fromUtf8(text);
}

QString sealedGlued(const QList<QJsonObject> &frames, const ServerCrypto::Keys &keys, qint64 timestampMs)
{
    QByteArray text;
    // Each frame is sealed before it is joined to the rest. Sealing the joined text would give one
    // envelope with several frames inside, a different case for the reader. All envelopes share
    // the one timestamp.
    for (const QJsonObject &frame : frames)
        text += ServerCrypto::sealFrame(compact(frame), keys, timestampMs);
    return QString::fromUtf8(text);
}

QString tamperedEnvelope(const QJsonObject &frame, const ServerCrypto::Keys &keys, qint64 timestampMs)
{
    // Both ciphertexts come from the same frame and key, so the mismatch rests on encryptData()
    // giving another text than seal() wrote; if they were equal, the signature would still match.
    QJsonObject envelope = ServerCrypto::seal(compact(frame), keys, timestampMs);
    const QString otherData = ServerCrypto::encryptData(compact(frame), keys.aesKey);
    envelope.insert(u"data"_s, otherData); // signed over the first ciphertext, not this one
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

} // namespace FakeServerFrames
