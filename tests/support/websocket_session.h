#pragma once

#include "core/api/api_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/websocket/websocket_service_timings.h"
#include "failing_storage_service.h"
#include "fake_brevant_server.h"
#include "fake_websocket_endpoint.h"
#include "memory_secure_store.h"
#include "server_crypto.h"

#include <memory>

class WebSocketService;

// The client's REST, device and key services pointed at a fake server with
// a WebSocket endpoint, and one session whose token, user, device key and
// envelope keys both sides know.
class WebSocketSession
{
public:
    WebSocketSession();
    ~WebSocketSession();
    WebSocketSession(const WebSocketSession &) = delete;
    WebSocketSession &operator=(const WebSocketSession &) = delete;

    // Starts the server, gives the client fresh keys and the server the session.
    bool start(const QString &token, const QString &userId);

    // A transport's timings for tests: the queue drains, and listeners hear
    // of a change, after 10 ms.
    static WebSocketServiceTimings quickTransportTimings();
    // The client's transport over these services, not connected.
    std::unique_ptr<WebSocketService> makeTransport(WebSocketServiceTimings timings = quickTransportTimings());

    FakeBrevantServer server;
    FakeWebSocketEndpoint endpoint{server};
    FailingStorageService storage;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    EncryptionManager encryption{secure};
    ApiService api{storage, secure, encryption};
    DeviceService device;
    ServerCrypto::Keys keys;
};
