#pragma once

#include "core/api/auth_api.h"
#include "core/api/user_api.h"
#include "core/services/communication_service.h"
#include "core/services/message_notification_service.h"
#include "core/utils/device_service.h"
#include "features/auth/auth_provider.h"
#include "session_fixture.h"

#include <memory>

// The session state provider's world over the fake server: the REST stack of
// SessionFixture, the account APIs, the device identity, a communication
// facade and alert switches of its own. The process-wide sign-in values are
// forgotten on construction.
class AuthSessionFixture
{
public:
    // Waits short enough for tests; the windows measured on the clock stay
    // as in the product (tests move a ScopedClock instead).
    static AuthProviderTimings timings();

    explicit AuthSessionFixture(std::shared_ptr<SecureStore> secure = nullptr);
    ~AuthSessionFixture();

    bool start();
    AuthProviderServices services();
    // A provider whose login check has started.
    std::unique_ptr<AuthProvider> makeProvider();

    // A session issued by the server and installed as a sign-in would,
    // including the stored user record.
    FakeUserRoutes::IssuedSession signInDirectly(const QString &userId = SessionFixture::liLei().objectId);
    // Points the REST client at a port that refuses connections.
    void refuseConnections();

    SessionFixture session;
    AuthApi authApi{session.api, session.encryption, session.storage};
    UserApi userApi{session.api};
    DeviceService device{session.storage, [] { return QStringLiteral("Test Desktop"); }};
    CommunicationService communication;
    MessageNotificationService notifications;
};
