/*
 * Works out what the watermark shows each time it is asked, caching nothing. The getters read the
 * client configuration and the signed-in user afresh, so both sources are wired to the one changed
 * signal that makes readers ask again.
 */
#include "app/watermark_layer.h"

#include "core/models/user_model.h"
#include "core/services/client_config_service.h"
#include "features/auth/auth_provider.h"

#include <QStringList>

WatermarkLayer::WatermarkLayer(QObject *parent)
    : WatermarkLayer(ClientConfigService::instance(), parent)
{
}

WatermarkLayer::WatermarkLayer(ClientConfigService &clientConfig, QObject *parent)
    : QObject(parent)
    , m_clientConfig(clientConfig)
{
    // This connection lasts as long as the object; the provider's comes and goes in setAuth().
    connect(&m_clientConfig, &ClientConfigService::configChanged, this, &WatermarkLayer::changed);
}

QString WatermarkLayer::watermarkText(const std::optional<UserModel> &user, const QString &siteName)
{
    if (!user) return siteName;
    const QString name = user->nickname.trimmed();
    QString contact = user->phone.value_or(QString()).trimmed();
    // A phone of spaces counts as none, so the e-mail is tried next: nickname " Bo " with phone "
    // " and no e-mail gives "Bo".
    if (contact.isEmpty()) contact = user->email.value_or(QString()).trimmed();
    QStringList parts;
    if (!name.isEmpty()) parts.append(name);
    if (!contact.isEmpty()) parts.append(contact);
    return parts.isEmpty() ? siteName : parts.join(u' ');
}

AuthProvider *WatermarkLayer::auth() const
{
    return m_auth;
}

void WatermarkLayer::setAuth(AuthProvider *auth)
{
    if (m_auth == auth) return;
    // Without this, the former provider would go on triggering changed.
    if (m_auth) disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (m_auth) connect(m_auth, &AuthProvider::changed, this, &WatermarkLayer::changed);
    emit authChanged();
    emit changed();
}

bool WatermarkLayer::enabled() const
{
    return m_clientConfig.config().watermark.enabled;
}

QString WatermarkLayer::text() const
{
    return watermarkText(m_auth ? m_auth->currentUser() : std::nullopt, m_clientConfig.config().siteName);
}

WatermarkConfig WatermarkLayer::config() const
{
    return m_clientConfig.config().watermark;
}
