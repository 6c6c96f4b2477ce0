#pragma once

#include "core/models/iso_date_time.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One chat message. `content` is the message body; its "type" names the kind
// ("text", "image", "file", "system", a call signal...) and the message views
// own the rest of its keys. A recalled message has `isRevoked` set and a
// system content {"type": "system", "text": "撤回了一条消息"}.
struct MessageModel
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ qmlCreatedAt CONSTANT)
    Q_PROPERTY(QString userId MEMBER userId CONSTANT)
    Q_PROPERTY(QString nickname READ qmlNickname CONSTANT)
    Q_PROPERTY(QString conversationId READ qmlConversationId CONSTANT)
    Q_PROPERTY(QJsonObject content MEMBER content CONSTANT)
    Q_PROPERTY(QString status READ qmlStatus CONSTANT)
    Q_PROPERTY(QString replyToMessageId READ qmlReplyToMessageId CONSTANT)
    Q_PROPERTY(QStringList atUserIds READ qmlAtUserIds CONSTANT)
    Q_PROPERTY(bool isRevoked MEMBER isRevoked CONSTANT)
    Q_PROPERTY(QString originalContent READ qmlOriginalContent CONSTANT)
    Q_PROPERTY(int readCount MEMBER readCount CONSTANT)

public:
    QString objectId;
    IsoDateTime createdAt;
    // The sender; empty on messages this client is still sending.
    QString userId;
    // The sender's name as the server sent it.
    std::optional<QString> nickname;
    // The shared conversation's id (ConversationInfo::objectId).
    std::optional<QString> conversationId;
    QJsonObject content;
    // "sending", "uploading", "sent", "failed" on this client's own messages.
    std::optional<QString> status;
    std::optional<QString> replyToMessageId;
    // Mentioned user ids; none and an empty list are different.
    std::optional<QStringList> atUserIds;
    bool isRevoked = false;
    // The text of a recalled text message, kept after the recall.
    std::optional<QString> originalContent;
    int readCount = 0;

    // What copyWith may change; a member left empty keeps the current value.
    struct Changes
    {
        std::optional<QJsonObject> content;
        std::optional<IsoDateTime> createdAt;
        std::optional<bool> isRevoked;
        std::optional<QString> originalContent;
        std::optional<QString> status;
    };

    // Reads a message from the server. The content's local-only keys
    // ("path", "bytes") are dropped: only this client's own copies hold them.
    // Throws ModelParseError after logging.
    static MessageModel fromJson(const QJsonObject &json);
    // All twelve keys; none as null.
    QJsonObject toJson() const;
    MessageModel copyWith(const Changes &changes) const;

    bool operator==(const MessageModel &) const = default;

    QDateTime qmlCreatedAt() const { return createdAt.toDateTime(); }
    QString qmlNickname() const { return nickname.value_or(QString()); }
    QString qmlConversationId() const { return conversationId.value_or(QString()); }
    QString qmlStatus() const { return status.value_or(QString()); }
    QString qmlReplyToMessageId() const { return replyToMessageId.value_or(QString()); }
    QStringList qmlAtUserIds() const { return atUserIds.value_or(QStringList()); }
    QString qmlOriginalContent() const { return originalContent.value_or(QString()); }
};
