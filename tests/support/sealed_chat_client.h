#pragma once

#include "core/api/api_service.h"
#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/services/communication_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "failing_storage_service.h"
#include "fake_connectivity.h"
#include "fake_session.h"
#include "features/chat/chat_provider.h"
#include "memory_secure_store.h"
#include "message_service_fixture.h"
#include "run_task.h"
#include "server_crypto.h"

#include <memory>

// The client's chat stack as the app wires it, for a fake server that runs
// elsewhere (ServerThread): the REST stack signed in with keys of its own,
// the WebSocket transport, the communication facade and the chat store with
// its listeners. The server must know session() before start().
struct SealedChatClient
{
    SealedChatClient()
        : keys{.aesKey = ServerCrypto::randomBytes(32), .hmacKey = ServerCrypto::randomBytes(32), .keyVersion = QStringLiteral("1")}
    {
    }

    static QString token() { return QString::fromLatin1(MessageTransportFixture::kToken); }
    static QString userId() { return MessageTransportFixture::userId(); }

    FakeSession session() { return {.token = token(), .userId = userId(), .deviceKey = device.getDeviceId(), .keys = keys}; }

    // signIn(), then open(). False when a step failed.
    bool start(const QString &host) { return signIn(host) && open(); }

    // Signs in at `host` and makes the transport and the facade.
    bool signIn(const QString &host)
    {
        if (!api.updateHost(host, false)) return false;
        runTask(api.setToken(token(), userId(), device.getDeviceId()));
        runTask(encryption.setKeys(ServerCrypto::keyText(keys.aesKey), ServerCrypto::keyText(keys.hmacKey),
                                   keys.keyVersion, QString()));
        transport = std::make_unique<WebSocketService>(
            WebSocketService::Dependencies{.api = api,
                                           .device = device,
                                           .encryption = encryption,
                                           .timings = MessageTransportFixture::quickTransport(),
                                           .channelFactory = {},
                                           .connectivity = std::make_shared<FakeConnectivity>()});
        facade = std::make_unique<CommunicationService>(transport.get());
        runTask(facade->initialize(token(), QString(), userId(), userId()));
        return true;
    }

    // Makes the store and wires its listeners, loads the conversation list and opens the socket.
    bool open()
    {
        store = std::make_unique<ChatProvider>(conversationApi, messageApi, ChatProviderTimings{}, transport.get());
        store->setCommunicationService(*facade);
        store->initMessageListeners();
        runTask(store->loadConversations());
        runTask(transport->connect(token(), userId()));
        return transport->isConnected();
    }

    ServerCrypto::Keys keys;
    FailingStorageService storage;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    EncryptionManager encryption{secure};
    ApiService api{storage, secure, encryption};
    DeviceService device{storage, [] { return QStringLiteral("Debian GNU/Linux 12"); }};
    MessageApi messageApi{api};
    ConversationApi conversationApi{api};
    std::unique_ptr<WebSocketService> transport;
    std::unique_ptr<CommunicationService> facade;
    std::unique_ptr<ChatProvider> store;
};
