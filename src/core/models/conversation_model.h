#pragma once

#include "core/models/conversation_info.h"
#include "core/models/iso_date_time.h"
#include "core/models/user_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One user's membership record of a conversation: pin, mute, remark, nickname,
// unread count and status, with the shared conversation under `info` and, for
// a one-to-one conversation, the other user under `toUser`.
struct ConversationModel
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ qmlCreatedAt CONSTANT)
    Q_PROPERTY(QDateTime updatedAt READ qmlUpdatedAt CONSTANT)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QString userId MEMBER userId CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(bool isTop MEMBER isTop CONSTANT)
    Q_PROPERTY(bool isMute MEMBER isMute CONSTANT)
    Q_PROPERTY(bool isShowNickname MEMBER isShowNickname CONSTANT)
    Q_PROPERTY(bool saveToContact MEMBER saveToContact CONSTANT)
    Q_PROPERTY(QString nickname READ qmlNickname CONSTANT)
    Q_PROPERTY(QString remark READ qmlRemark CONSTANT)
    Q_PROPERTY(int unreadCount MEMBER unreadCount CONSTANT)
    Q_PROPERTY(QString name READ qmlName CONSTANT)
    Q_PROPERTY(QString readNoticeId READ qmlReadNoticeId CONSTANT)
    Q_PROPERTY(ConversationInfo info MEMBER info CONSTANT)
    Q_PROPERTY(QVariant toUser READ qmlToUser CONSTANT)
    Q_PROPERTY(QDateTime deleteAt READ qmlDeleteAt CONSTANT)

public:
    QString objectId;
    IsoDateTime createdAt;
    IsoDateTime updatedAt;
    // "single", "group", "file", "temp" or "system".
    QString type;
    // The member whose record this is.
    QString userId;
    // "normal", "leave", or "delete" (the conversation goes away).
    QString status;
    bool isTop = false;
    bool isMute = false;
    bool isShowNickname = true;
    bool saveToContact = false;
    // The user's own nickname in this group.
    std::optional<QString> nickname;
    // The user's memo about the conversation.
    std::optional<QString> remark;
    // 0 … INT_MAX: the server's count as read by ModelJson::countOrZero.
    int unreadCount = 0;
    // The user's own name for the conversation.
    std::optional<QString> name;
    // The last group notice this user has read.
    std::optional<QString> readNoticeId;
    ConversationInfo info;
    std::optional<UserModel> toUser;
    std::optional<IsoDateTime> deleteAt;

    // What copyWith may change; a member left empty keeps the current value.
    struct Changes
    {
        std::optional<IsoDateTime> deleteAt;
        std::optional<ConversationInfo> info;
        std::optional<QString> readNoticeId;
        std::optional<QString> status;
        std::optional<UserModel> toUser;
        std::optional<int> unreadCount;
        std::optional<IsoDateTime> updatedAt;
    };

    // The server's conversations are not uniform: missing or malformed dates
    // become the current time (deleteAt none), an `info` that is not an object
    // becomes the empty info, an empty `toUser` placeholder none. What is
    // still wrong throws ModelParseError after logging.
    static ConversationModel fromJson(const QJsonObject &json);
    // All eighteen keys; nested records through their own toJson.
    QJsonObject toJson() const;
    ConversationModel copyWith(const Changes &changes) const;

    bool operator==(const ConversationModel &) const = default;

    QDateTime qmlCreatedAt() const { return createdAt.toDateTime(); }
    QDateTime qmlUpdatedAt() const { return updatedAt.toDateTime(); }
    QString qmlNickname() const { return nickname.value_or(QString()); }
    QString qmlRemark() const { return remark.value_or(QString()); }
    QString qmlName() const { return name.value_or(QString()); }
    QString qmlReadNoticeId() const { return readNoticeId.value_or(QString()); }
    QVariant qmlToUser() const { return toUser ? QVariant::fromValue(*toUser) : QVariant(); }
    QDateTime qmlDeleteAt() const { return deleteAt ? deleteAt->toDateTime() : QDateTime(); }
};
