#pragma once

#include "core/api/api_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "failing_storage_service.h"
#include "fake_user_routes.h"
#include "memory_secure_store.h"
#include "run_task.h"

#include <memory>

// The client's REST stack signed in with a session a fake server issued, as
// a sign-in would leave it (token, user id, device key, keys), for a server
// that runs elsewhere (ServerThread). ready() tells whether it took.
struct SignedInClient
{
    SignedInClient(const QString &host, const FakeUserRoutes::IssuedSession &issued)
    {
        if (!api.updateHost(host, false)) return;
        runTask(api.setToken(issued.session.token, issued.session.userId, issued.session.deviceKey));
        runTask(encryption.setKeys(issued.aesKey, issued.hmacKey, issued.keyVersion, issued.masterKey));
    }

    bool ready() const { return encryption.keysReady(); }

    FailingStorageService storage;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    EncryptionManager encryption{secure};
    ApiService api{storage, secure, encryption};
};
