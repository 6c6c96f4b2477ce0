/*
 * Signs a test user in on both sides: the fake server learns a session with fresh keys, and the
 * client gets the same keys as text. signIn does the server's part and passes on to signInAt,
 * which can also be used alone when the session already exists. There the host, device key, token
 * and encryption keys are set before the transport and the signalling are built on them.
 */
#include "call_relay_fixture.h"

#include "core/services/unified_message_router.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_connectivity.h"
#include "features/webrtc/signaling_service.h"
#include "run_task.h"
#include "server_crypto.h"
#include "websocket_session.h"

using namespace Qt::StringLiterals;

CallClient::CallClient(QString userId, QString token)
    : m_userId(std::move(userId))
    , m_token(std::move(token))
    , m_device(m_storage, [] { return u"Debian GNU/Linux 12"_s; })
{
}

CallClient::~CallClient()
{
    // The signalling hears the router; it goes first.
    m_signaling.reset();
    // The transport was given references to the API, device and encryption members, which are
    // destroyed only after this body.
    m_transport.reset();
}

bool CallClient::signIn(FakeBrevantServer &server, Hearing hearing, CallTimings timings)
{
    const ServerCrypto::Keys keys{
        .aesKey = ServerCrypto::randomBytes(32), .hmacKey = ServerCrypto::randomBytes(32), .keyVersion = u"1"_s};
    // The session is registered under the device key that signInAt is given below, so both sides
    // name the same device.
    server.addSession(
        FakeSession{.token = m_token, .userId = m_userId, .deviceKey = m_device.getDeviceId(), .keys = keys});
    return signInAt(server.host(), ServerCrypto::keyText(keys.aesKey), ServerCrypto::keyText(keys.hmacKey),
                    keys.keyVersion, m_device.getDeviceId(), hearing, timings);
}

bool CallClient::signInAt(const QString &host, const QString &aesKey, const QString &hmacKey, const QString &keyVersion,
                          const QString &deviceKey, Hearing hearing, CallTimings timings)
{
    if (!m_api.updateHost(host, false)) return false;
    // Stored before getDeviceId is asked below, so that the device service can find the key the
    // server knows.
    m_storage.setString(QString::fromLatin1(DeviceService::kDeviceIdEntry), deviceKey);
    runTask(m_api.setToken(m_token, m_userId, m_device.getDeviceId()));
    runTask(m_encryption.setKeys(aesKey, hmacKey, keyVersion, QString()));
    m_transport = std::make_unique<WebSocketService>(
        WebSocketService::Dependencies{.api = m_api,
                                       .device = m_device,
                                       .encryption = m_encryption,
                                       .timings = WebSocketSession::quickTransportTimings(),
                                       .channelFactory = {},
                                       .connectivity = std::make_shared<FakeConnectivity>()});
    UnifiedMessageRouter *router = &UnifiedMessageRouter::instance();
    if (hearing == Hearing::nothing) {
        // A member owns this router so that it outlives the signalling, which the destructor drops
        // first.
        m_deafRouter = std::make_unique<UnifiedMessageRouter>();
        router = m_deafRouter.get();
    }
    m_signaling = std::make_unique<SignalingService>(m_userId, *router, m_transport.get(), timings);
    // The transport and the signalling exist even when this is false.
    return m_encryption.keysReady();
}
