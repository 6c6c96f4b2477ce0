#pragma once

#include "features/webrtc/call_session.h"
#include "features/webrtc/ice_server_config.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The media engine of calls, one per process, reached through the
// communication facade. The facade configures it with the signed-in user the
// first time it is asked for it once it knows who that is, and resets it at
// sign-out so that the next sign-in configures it again. The home page reads
// the local user from it when it turns a missed invitation into a ringing
// call. The operations are virtual so that the call layer's engine (and
// tests standing in for it) can take over.
class WebRTCService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isConfigured() const { return m_configured; }
    bool isDisposed() const { return m_disposed; }
    // None until the engine has been configured.
    const std::optional<QString> &localUserId() const { return m_localUserId; }
    const std::optional<QString> &localUserName() const { return m_localUserName; }
    const std::optional<QString> &localUserAvatar() const { return m_localUserAvatar; }
    const std::optional<IceServerConfig> &iceServers() const { return m_iceServers; }

    // Takes the ICE servers and the local user; an empty avatar counts as
    // none. Nothing once configured or disposed.
    virtual void configure(const IceServerConfig &iceServers, const QString &avatar, const QString &userId,
                           const QString &userName);
    // Ends the call under way and forgets the configuration and the local
    // user. Nothing once disposed.
    virtual QCoro::Task<> resetConfig();
    // A call is connected or reconnecting.
    virtual bool isInCall() const;
    // Ends the current call; nothing without one.
    virtual QCoro::Task<> endCall();
    // Releases everything; the engine is not used afterwards.
    virtual void dispose();

protected:
    // The call the engine carries, if any.
    std::optional<CallSession> m_currentSession;

private:
    bool m_configured = false;
    bool m_disposed = false;
    std::optional<IceServerConfig> m_iceServers;
    std::optional<QString> m_localUserId;
    std::optional<QString> m_localUserName;
    std::optional<QString> m_localUserAvatar;
};
