#pragma once

#include "core/api/api_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "failing_storage_service.h"
#include "fake_brevant_server.h"
#include "fake_call_relay.h"
#include "fake_chat_model.h"
#include "fake_websocket_endpoint.h"
#include "features/webrtc/call_timings.h"
#include "memory_secure_store.h"
#include "server_crypto.h"

#include <memory>

class SignalingService;
class UnifiedMessageRouter;
class WebSocketService;

// The fake server on 127.0.0.1 relaying call signals between its clients.
struct CallRelayServer
{
    bool start() { return server.start(); }

    FakeBrevantServer server;
    FakeWebSocketEndpoint endpoint{server};
    FakeChatModel chat;
    FakeCallRelay relay{endpoint, chat};
};

// One signed-in user's client: REST stack, keys, the WebSocket transport and
// the call signalling over it, as the app wires them.
//
// Every transport of a process hands its frames to the one process router,
// so only one client of a test can hear signals: that one listens to the
// process router, the others to a router of their own that nothing feeds
// (they only send).
class CallClient
{
public:
    enum class Hearing { processRouter, nothing };

    CallClient(QString userId, QString token);
    ~CallClient();
    CallClient(const CallClient &) = delete;
    CallClient &operator=(const CallClient &) = delete;

    // Signs the user in at `server` (the server learns the session and the
    // keys) and makes the transport, not connected, and the signalling.
    bool signIn(FakeBrevantServer &server, Hearing hearing, CallTimings timings = {});
    // The same for a session the server learnt elsewhere (a client in
    // another process): the server at `host`, the session's keys as text
    // and its device key.
    bool signInAt(const QString &host, const QString &aesKey, const QString &hmacKey, const QString &keyVersion,
                  const QString &deviceKey, Hearing hearing, CallTimings timings = {});

    const QString &userId() const { return m_userId; }
    const QString &token() const { return m_token; }
    WebSocketService &transport() { return *m_transport; }
    SignalingService &signaling() { return *m_signaling; }
    DeviceService &device() { return m_device; }
    // The REST services, pointed at the server once signed in.
    ApiService &api() { return m_api; }

private:
    QString m_userId;
    QString m_token;
    FailingStorageService m_storage;
    std::shared_ptr<MemorySecureStore> m_secure = std::make_shared<MemorySecureStore>();
    EncryptionManager m_encryption{m_secure};
    ApiService m_api{m_storage, m_secure, m_encryption};
    DeviceService m_device;
    std::unique_ptr<UnifiedMessageRouter> m_deafRouter;
    std::unique_ptr<WebSocketService> m_transport;
    std::unique_ptr<SignalingService> m_signaling;
};
