#include "websocket_session.h"

#include "run_task.h"

using namespace Qt::StringLiterals;

WebSocketSession::WebSocketSession()
    : device(storage, [] { return u"Debian GNU/Linux 12"_s; })
{
}

WebSocketSession::~WebSocketSession() = default;

bool WebSocketSession::start(const QString &token, const QString &userId)
{
    if (!server.start() || !api.updateHost(server.host(), false)) return false;
    keys = {.aesKey = ServerCrypto::randomBytes(32), .hmacKey = ServerCrypto::randomBytes(32), .keyVersion = u"1"_s};
    runTask(encryption.setKeys(ServerCrypto::keyText(keys.aesKey), ServerCrypto::keyText(keys.hmacKey), keys.keyVersion, QString()));
    FakeSession session{.token = token, .userId = userId, .deviceKey = device.getDeviceId(), .keys = keys};
    server.addSession(session);
    return true;
}
