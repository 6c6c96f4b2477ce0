#pragma once

#include "core/models/watermark_config.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AuthProvider;
class ClientConfigService;
struct UserModel;

Q_MOC_INCLUDE("features/auth/auth_provider.h")

// What the window-wide watermark shows: nothing until the site's
// configuration turns it on, then the signed-in user's name and contact (or
// the site name) with the configuration's sizes and image. Follows sign-ins,
// sign-outs, profile changes and the configuration as they come.
class WatermarkLayer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(WatermarkConfig config READ config NOTIFY changed)

public:
    // Over the process's client configuration.
    explicit WatermarkLayer(QObject *parent = nullptr);
    explicit WatermarkLayer(ClientConfigService &clientConfig, QObject *parent = nullptr);

    // The nickname and the contact (the phone number, else the e-mail
    // address), each trimmed, joined by one space where both are there; the
    // site name when there is no user or neither is there.
    static QString watermarkText(const std::optional<UserModel> &user, const QString &siteName);

    AuthProvider *auth() const;
    void setAuth(AuthProvider *auth);

    bool enabled() const;
    QString text() const;
    WatermarkConfig config() const;

signals:
    void authChanged();
    void changed();

private:
    ClientConfigService &m_clientConfig;
    QPointer<AuthProvider> m_auth;
};
