#pragma once

#include "core/api/api_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "failing_storage_service.h"
#include "fake_brevant_server.h"
#include "fake_user_routes.h"
#include "memory_secure_store.h"

#include <QJsonObject>

#include <memory>

// The client's REST stack (preferences, secure store, keys, REST client) over a
// fresh fake server that serves the user routes, with one known account.
// Members are public: tests reach into each part.
class SessionFixture
{
public:
    // The account every fixture knows.
    static FakeUserRoutes::Account liLei();
    // What DeviceService::getDeviceInfo() gives on the test machine.
    static QJsonObject deviceInfo();
    // Short limits so that failing requests fail in milliseconds.
    static ApiTimings timings();

    // Over the given secure store, or a MemorySecureStore.
    explicit SessionFixture(std::shared_ptr<SecureStore> secure = nullptr);
    ~SessionFixture();
    SessionFixture(const SessionFixture &) = delete;
    SessionFixture &operator=(const SessionFixture &) = delete;

    // Starts the server and points the REST client at it.
    bool start();

    // A session issued by the server and installed on the client as a sign-in
    // would (token, user id, device key, and keys when the key form hands some
    // out), without the client's sign-in call.
    FakeUserRoutes::IssuedSession signInDirectly(const QString &userId = liLei().objectId);

    FakeBrevantServer server;
    FakeUserRoutes routes{server};
    FailingStorageService storage;
    std::shared_ptr<SecureStore> secure;
    EncryptionManager encryption;
    ApiService api;
};
