#pragma once

#include "core/models/iso_date_time.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One signed-in device of the user, as the device list shows it.
struct DeviceModel
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QString userId MEMBER userId CONSTANT)
    Q_PROPERTY(QString platform READ qmlPlatform CONSTANT)
    Q_PROPERTY(QString name READ qmlName CONSTANT)
    Q_PROPERTY(QString status READ qmlStatus CONSTANT)
    Q_PROPERTY(QDateTime loginAt READ qmlLoginAt CONSTANT)
    Q_PROPERTY(QDateTime logoutAt READ qmlLogoutAt CONSTANT)
    Q_PROPERTY(QVariant online READ qmlOnline CONSTANT)
    Q_PROPERTY(QDateTime offlineAt READ qmlOfflineAt CONSTANT)

public:
    QString objectId;
    QString userId;
    std::optional<QString> platform;
    std::optional<QString> name;
    // The device's key on the server; the REST client sends it with requests.
    std::optional<QString> key;
    std::optional<QString> token;
    std::optional<QString> status;
    std::optional<QJsonObject> config;
    std::optional<IsoDateTime> loginAt;
    std::optional<IsoDateTime> logoutAt;
    std::optional<IsoDateTime> createdAt;
    std::optional<IsoDateTime> updatedAt;
    std::optional<bool> online; // no default: unknown stays unknown
    std::optional<IsoDateTime> offlineAt;

    // Throws ModelParseError after logging.
    static DeviceModel fromJson(const QJsonObject &json);
    // All fourteen keys; none as null.
    QJsonObject toJson() const;

    bool operator==(const DeviceModel &) const = default;

    QString qmlPlatform() const { return platform.value_or(QString()); }
    QString qmlName() const { return name.value_or(QString()); }
    QString qmlStatus() const { return status.value_or(QString()); }
    QDateTime qmlLoginAt() const { return loginAt ? loginAt->toDateTime() : QDateTime(); }
    QDateTime qmlLogoutAt() const { return logoutAt ? logoutAt->toDateTime() : QDateTime(); }
    QVariant qmlOnline() const { return online ? QVariant(*online) : QVariant(); }
    QDateTime qmlOfflineAt() const { return offlineAt ? offlineAt->toDateTime() : QDateTime(); }
};
