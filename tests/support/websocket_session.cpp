/*
 * Sets up both ends of a WebSocket test: real client services on one side, a fake server on the
 * other, sharing one set of keys. start must succeed before a transport from makeTransport has a
 * host and a session to connect to.
 */
#include "websocket_session.h"

#include "core/utils/websocket/websocket_service.h"
#include "fake_connectivity.h"
#include "run_task.h"

using namespace Qt::StringLiterals;

// `storage` is declared before `device` and so exists when it is handed over. The system name is
// fixed, so it doesn't vary with the machine.
WebSocketSession::WebSocketSession()
    : device(storage, [] { return u"Debian GNU/Linux 12"_s; })
{
}

WebSocketSession::~WebSocketSession() = default;

bool WebSocketSession::start(const QString &token, const QString &userId)
{
    // The server starts first, since its host is read right after. On failure no keys are made and
    // no session is added.
    if (!server.start() || !api.updateHost(server.host(), false)) return false;
    keys = {.aesKey = ServerCrypto::randomBytes(32), .hmacKey = ServerCrypto::randomBytes(32), .keyVersion = u"1"_s};
    runTask(encryption.setKeys(ServerCrypto::keyText(keys.aesKey), ServerCrypto::keyText(keys.hmacKey), keys.keyVersion,
                               QString()));
    // Built last, from the same keys the client has just stored, so each side can read what the
    // other encrypts.
    FakeSession session{.token = token, .userId = userId, .deviceKey = device.getDeviceId(), .keys = keys};
    server.addSession(session);
    return true;
}

WebSocketServiceTimings WebSocketSession::quickTransportTimings()
{
    WebSocketServiceTimings timings;
    timings.queueDrainDelay = std::chrono::milliseconds(10);
    timings.notifyDebounce = std::chrono::milliseconds(10);
    return timings;
}

std::unique_ptr<WebSocketService> WebSocketSession::makeTransport(WebSocketServiceTimings timings)
{
    return std::make_unique<WebSocketService>(
        WebSocketService::Dependencies{.api = api,
                                       .device = device,
                                       .encryption = encryption,
                                       .timings = timings,
                                       .channelFactory = {},
                                       .connectivity = std::make_shared<FakeConnectivity>()});
}
