#pragma once

#include "core/models/device_model.h"
#include "core/models/iso_date_time.h"
#include "core/models/user_settings.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// A user as the server describes it. A sign-in reply is read into the same
// record and then also carries the session token, the signed-in device and the
// key material of the encryption layer. The key material is never written
// back out: it lives in the OS secure store only.
//
// A user that arrives without its record (a contact whose user is missing)
// is the placeholder UserModel{}: empty texts, offline.
struct UserModel
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QString nickname MEMBER nickname CONSTANT)
    Q_PROPERTY(QString avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(QVariant gender READ qmlGender CONSTANT)
    Q_PROPERTY(QString signature READ qmlSignature CONSTANT)
    Q_PROPERTY(QString phone READ qmlPhone CONSTANT)
    Q_PROPERTY(QString email READ qmlEmail CONSTANT)
    Q_PROPERTY(QString region READ qmlRegion CONSTANT)
    Q_PROPERTY(bool online MEMBER online CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ qmlCreatedAt CONSTANT)
    Q_PROPERTY(QVariant settings READ qmlSettings CONSTANT)

public:
    QString objectId;
    QString nickname;
    // A URL or a server file path.
    QString avatar;
    // A code whose meaning belongs to the profile screens.
    std::optional<int> gender;
    // The user's personal signature line, a profile text.
    std::optional<QString> signature;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> region;
    bool online = false;
    // The session token of a sign-in reply.
    std::optional<QString> token;
    std::optional<IsoDateTime> createdAt;
    std::optional<IsoDateTime> updatedAt;
    std::optional<UserSettings> settings;
    std::optional<DeviceModel> device;
    // Encryption fields of a sign-in reply.
    std::optional<bool> newKeys;
    std::optional<QString> aesKey;
    std::optional<QString> hmacKey;
    std::optional<QString> keyVersion;
    std::optional<QString> masterKey;

    // What copyWith may change; a member left empty keeps the current value.
    struct Changes
    {
        std::optional<UserSettings> settings;
        std::optional<QString> token;
    };

    // Throws ModelParseError after logging. A "settings" text that is "null"
    // or empty reads as no settings; settings that are an object but malformed
    // read as the default settings.
    static UserModel fromJson(const QJsonObject &json);
    // Every field except the key material ("aesKey", "hmacKey", "masterKey").
    QJsonObject toJson() const;
    // The signed-in user record kept in the preferences: toJson without the
    // session token and without the token of its device record.
    QJsonObject toStoredJson() const;
    UserModel copyWith(const Changes &changes) const;

    bool operator==(const UserModel &) const = default;

    QVariant qmlGender() const { return gender ? QVariant(*gender) : QVariant(); }
    QString qmlSignature() const { return signature.value_or(QString()); }
    QString qmlPhone() const { return phone.value_or(QString()); }
    QString qmlEmail() const { return email.value_or(QString()); }
    QString qmlRegion() const { return region.value_or(QString()); }
    QDateTime qmlCreatedAt() const { return createdAt ? createdAt->toDateTime() : QDateTime(); }
    QVariant qmlSettings() const { return settings ? QVariant::fromValue(*settings) : QVariant(); }
};
