#pragma once

#include "core/models/conversation_notice.h"
#include "core/models/iso_date_time.h"
#include "core/models/message_model.h"
#include "core/models/user_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// A conversation itself, shared by all its members: name, avatar, members,
// administrators, notice, last message and the group switches.
struct ConversationInfo
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ qmlCreatedAt CONSTANT)
    Q_PROPERTY(QDateTime updatedAt READ qmlUpdatedAt CONSTANT)
    Q_PROPERTY(QString userId MEMBER userId CONSTANT)
    Q_PROPERTY(QString name READ qmlName CONSTANT)
    Q_PROPERTY(QString avatar READ qmlAvatar CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QVariant notice READ qmlNotice CONSTANT)
    Q_PROPERTY(QStringList members MEMBER members CONSTANT)
    Q_PROPERTY(QVariantList users READ qmlUsers CONSTANT)
    Q_PROPERTY(QVariant lastMessage READ qmlLastMessage CONSTANT)
    Q_PROPERTY(bool isCustomAvatar MEMBER isCustomAvatar CONSTANT)
    Q_PROPERTY(bool allowQrCodeJoin MEMBER allowQrCodeJoin CONSTANT)
    Q_PROPERTY(bool needAdminApproval MEMBER needAdminApproval CONSTANT)
    Q_PROPERTY(bool onlyAdminCanRename MEMBER onlyAdminCanRename CONSTANT)
    Q_PROPERTY(QString leader READ qmlLeader CONSTANT)
    Q_PROPERTY(QStringList admins MEMBER admins CONSTANT)

public:
    QString objectId;
    IsoDateTime createdAt;
    IsoDateTime updatedAt;
    // The creator.
    QString userId;
    // For a group, the group name.
    std::optional<QString> name;
    std::optional<QString> avatar;
    // "dismissed" or "removed" end a group for this client.
    QString status;
    // "single", "group", "file", "temp" or "system".
    QString type;
    std::optional<ConversationNotice> notice;
    // Member user ids.
    QStringList members;
    std::optional<QList<UserModel>> users;
    std::optional<MessageModel> lastMessage;
    bool isCustomAvatar = false;
    bool allowQrCodeJoin = true;
    bool needAdminApproval = false;
    bool onlyAdminCanRename = false;
    // The group leader's user id.
    std::optional<QString> leader;
    // Administrator user ids.
    QStringList admins;

    // Dates missing or unreadable become the current time; empty placeholders
    // of the last message, the notice and the users are dropped. Anything else
    // of the wrong type throws ModelParseError, unlogged: the caller logs.
    static ConversationInfo fromJson(const QJsonObject &json);
    // Empty texts, created and updated now, QR joining allowed.
    static ConversationInfo empty();
    // All eighteen keys; nested records through their own toJson, none as null.
    QJsonObject toJson() const;
    // A newer message arrived: it becomes the last message.
    ConversationInfo copyWith(const MessageModel &newLastMessage, const IsoDateTime &newUpdatedAt) const;

    bool operator==(const ConversationInfo &) const = default;

    QDateTime qmlCreatedAt() const { return createdAt.toDateTime(); }
    QDateTime qmlUpdatedAt() const { return updatedAt.toDateTime(); }
    QString qmlName() const { return name.value_or(QString()); }
    QString qmlAvatar() const { return avatar.value_or(QString()); }
    QVariant qmlNotice() const { return notice ? QVariant::fromValue(*notice) : QVariant(); }
    QVariantList qmlUsers() const;
    QVariant qmlLastMessage() const { return lastMessage ? QVariant::fromValue(*lastMessage) : QVariant(); }
    QString qmlLeader() const { return leader.value_or(QString()); }
};
