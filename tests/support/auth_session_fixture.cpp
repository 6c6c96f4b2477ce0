/*
 * Assembles the services that a sign-in state provider needs on top of a fake server session. The
 * services handed to a provider are pointers to the fixture's own members, so the fixture has to
 * be kept for as long as the provider uses them.
 */
#include "auth_session_fixture.h"

#include "core/models/user_model.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

AuthProviderTimings AuthSessionFixture::timings()
{
    return {.refusedRetryDelay = 150ms,
            .recentLoginWindow = 15s,
            .silentReloginInterval = 10s,
            .authCheckPollInterval = 5ms};
}

AuthSessionFixture::AuthSessionFixture(std::shared_ptr<SecureStore> secure)
    : session(std::move(secure))
{
    AuthProvider::resetClassStateForTesting();
}

AuthSessionFixture::~AuthSessionFixture()
{
    // Reset here as well, so that a later test that builds a provider without this fixture does
    // not inherit the state.
    AuthProvider::resetClassStateForTesting();
}

bool AuthSessionFixture::start()
{
    return session.start();
}

AuthProviderServices AuthSessionFixture::services()
{
    return {.api = &session.api,
            .authApi = &authApi,
            .userApi = &userApi,
            .encryption = &session.encryption,
            .device = &device,
            .storage = &session.storage,
            .communication = &communication,
            .notifications = &notifications};
}

std::unique_ptr<AuthProvider> AuthSessionFixture::makeProvider()
{
    return std::make_unique<AuthProvider>(services(), timings());
}

FakeUserRoutes::IssuedSession AuthSessionFixture::signInDirectly(const QString &userId)
{
    const auto issued = session.signInDirectly(userId);
    const QJsonObject data = session.routes.signInData(issued);
    // The server's data passes through UserModel, so the record is stored in the form the model
    // itself writes rather than as the raw reply.
    const QByteArray stored = QJsonDocument(UserModel::fromJson(data).toStoredJson()).toJson(QJsonDocument::Compact);
    session.storage.setString(QString::fromLatin1(AuthProvider::kUserEntry), QString::fromUtf8(stored));
    return issued;
}

void AuthSessionFixture::refuseConnections()
{
    // Only the client's target changes; the fake server is left as it is. Calls through
    // session.api then fail at the connection instead of getting an error reply.
    session.api.updateHost(u"127.0.0.1:%1"_s.arg(FakeBrevantServer::refusedPort()), false);
}
