#pragma once

#include "core/models/iso_date_time.h"
#include "core/models/user_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One contact of the signed-in user, with the contact's user record.
struct ContactModel
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QString remark MEMBER remark CONSTANT)
    Q_PROPERTY(QString remarkName MEMBER remarkName CONSTANT)
    Q_PROPERTY(QStringList phones READ qmlPhones CONSTANT)
    Q_PROPERTY(QStringList tags READ qmlTags CONSTANT)
    Q_PROPERTY(QString memo MEMBER memo CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(bool isBlocked MEMBER isBlocked CONSTANT)
    Q_PROPERTY(bool isStar MEMBER isStar CONSTANT)
    Q_PROPERTY(QString avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ qmlCreatedAt CONSTANT)
    Q_PROPERTY(QDateTime updatedAt READ qmlUpdatedAt CONSTANT)
    Q_PROPERTY(UserModel user MEMBER user CONSTANT)

public:
    // The contact record's id.
    QString objectId;
    QString remark;
    // The name the user gave the contact.
    QString remarkName;
    // None and an empty list are different.
    std::optional<QStringList> phones;
    // Tag names out of the user's settings.
    std::optional<QStringList> tags;
    QString memo;
    // "delete" marks a contact the contact list drops.
    QString status;
    bool isBlocked = false;
    bool isStar = false;
    QString avatar;
    IsoDateTime createdAt;
    IsoDateTime updatedAt;
    // The placeholder user when the record came without one.
    UserModel user;

    // What copyWith may change; a member left empty keeps the current value.
    struct Changes
    {
        std::optional<bool> isBlocked;
        std::optional<QString> memo;
        std::optional<QStringList> phones;
        std::optional<QString> remarkName;
        std::optional<QStringList> tags;
        std::optional<UserModel> user;
    };

    // Throws ModelParseError after logging.
    static ContactModel fromJson(const QJsonObject &json);
    // All thirteen keys; `user` through UserModel::toJson.
    QJsonObject toJson() const;
    ContactModel copyWith(const Changes &changes) const;

    bool operator==(const ContactModel &) const = default;

    QStringList qmlPhones() const { return phones.value_or(QStringList()); }
    QStringList qmlTags() const { return tags.value_or(QStringList()); }
    QDateTime qmlCreatedAt() const { return createdAt.toDateTime(); }
    QDateTime qmlUpdatedAt() const { return updatedAt.toDateTime(); }
};

// The record a contact page shows for a user who is not a contact: the user,
// their avatar, no phones or tags, created and updated now.
ContactModel standAloneContact(const UserModel &user);
