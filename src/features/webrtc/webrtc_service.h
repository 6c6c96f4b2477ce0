#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The media engine of calls. The communication facade configures it with the
// signed-in user once it knows who that is, and resets it at sign-out so that
// the next sign-in configures it again. The home page reads the local user
// from it when it turns a missed invitation into a ringing call.
class WebRTCService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isConfigured() const { return m_configured; }
    // None until the engine has been configured.
    const std::optional<QString> &localUserId() const { return m_localUserId; }
    const std::optional<QString> &localUserName() const { return m_localUserName; }
    const std::optional<QString> &localUserAvatar() const { return m_localUserAvatar; }

    // Takes the local user; an empty avatar counts as none.
    void configure(const QString &avatar, const QString &userId, const QString &userName);
    // Forgets the local user.
    void resetConfiguration();

private:
    bool m_configured = false;
    std::optional<QString> m_localUserId;
    std::optional<QString> m_localUserName;
    std::optional<QString> m_localUserAvatar;
};
