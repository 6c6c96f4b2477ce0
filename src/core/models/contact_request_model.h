#pragma once

#include "core/models/iso_date_time.h"
#include "core/models/user_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// A friend request with its short exchange of greetings.
struct ContactRequestModel
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QString userId MEMBER userId CONSTANT)
    Q_PROPERTY(QVariantList messages READ qmlMessages CONSTANT)
    Q_PROPERTY(QString toUserId MEMBER toUserId CONSTANT)
    Q_PROPERTY(QVariant user READ qmlUser CONSTANT)
    Q_PROPERTY(QVariant toUser READ qmlToUser CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ qmlCreatedAt CONSTANT)
    Q_PROPERTY(QDateTime updatedAt READ qmlUpdatedAt CONSTANT)

public:
    QString objectId;
    // The user who sent the request.
    QString userId;
    // Greeting lines in order, each {"userId": writer, "message": text}.
    QList<QJsonObject> messages;
    // The user asked.
    QString toUserId;
    std::optional<UserModel> user;
    std::optional<UserModel> toUser;
    // "pending", "accepted", "rejected", or "normal" when already friends.
    QString status;
    IsoDateTime createdAt;
    IsoDateTime updatedAt;

    // Throws ModelParseError after logging.
    static ContactRequestModel fromJson(const QJsonObject &json);
    // All nine keys; `user` and `toUser` through UserModel::toJson or null.
    QJsonObject toJson() const;

    bool operator==(const ContactRequestModel &) const = default;

    QVariantList qmlMessages() const;
    QVariant qmlUser() const { return user ? QVariant::fromValue(*user) : QVariant(); }
    QVariant qmlToUser() const { return toUser ? QVariant::fromValue(*toUser) : QVariant(); }
    QDateTime qmlCreatedAt() const { return createdAt.toDateTime(); }
    QDateTime qmlUpdatedAt() const { return updatedAt.toDateTime(); }
};
