/*
 * Wires a client REST stack to a fake server and can put it straight into a signed-in state. The
 * constructor only registers the known account, so start() has to succeed before the client has a
 * server to talk to. After that, signInDirectly() takes a session from the server's routes and
 * writes its token and keys into the client.
 */
#include "session_fixture.h"

#include "run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

FakeUserRoutes::Account SessionFixture::liLei()
{
    return {.objectId = u"u-lilei"_s,
            .account = u"li.lei"_s,
            .password = u"Pass-2024"_s,
            .nickname = u"李雷"_s,
            .phone = u"13800138000"_s,
            .email = u"li.lei@example.com"_s};
}

QJsonObject SessionFixture::deviceInfo()
{
    return {{u"platform"_s, u"windows"_s},
            {u"name"_s, u"Test Desktop"_s},
            {u"key"_s, u"6f1c2a8e-device-key"_s},
            {u"jpushRegistrationId"_s, u""_s}};
}

ApiTimings SessionFixture::timings()
{
    return {.connectTimeout = 1s,
            .receiveTimeout = 2s,
            .pingConnectTimeout = 500ms,
            .pingReceiveTimeout = 500ms,
            .retryWaitStep = 50ms};
}

// `encryption` and `api` are built from `secure`, so it must stay declared before them: members
// are initialised in declaration order.
SessionFixture::SessionFixture(std::shared_ptr<SecureStore> secureStore)
    : secure(secureStore ? std::move(secureStore) : std::make_shared<MemorySecureStore>())
    , encryption(secure)
    , api(storage, secure, encryption, timings())
{
    routes.addAccount(liLei());
}

SessionFixture::~SessionFixture() = default;

bool SessionFixture::start()
{
    // The host is read only once the server has started; a failed start leaves the client's host
    // as it was.
    return server.start() && api.updateHost(server.host(), false);
}

FakeUserRoutes::IssuedSession SessionFixture::signInDirectly(const QString &userId)
{
    const auto issued = routes.issueSession(userId, deviceInfo());
    runTask(api.setToken(issued.session.token, userId, issued.session.deviceKey));
    // Either a master key or an AES key is enough to install keys; when both are empty the
    // encryption manager is left untouched.
    if (!issued.masterKey.isEmpty() || !issued.aesKey.isEmpty())
        runTask(encryption.setKeys(issued.aesKey, issued.hmacKey, issued.keyVersion, issued.masterKey));
    return issued;
}
