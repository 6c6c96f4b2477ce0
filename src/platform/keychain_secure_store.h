#pragma once

#include "platform/secure_store.h"

#include <memory>

// The secure store backed by the desktop keychain (Secret Service on Linux)
// through QtKeychain. The insecure plain-file fallback stays off: where no
// keychain works, operations fail and callers keep secrets in memory.
class KeychainSecureStore final : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Brevant"));

    // The process's store, shared by everything that keeps secrets.
    static std::shared_ptr<KeychainSecureStore> shared();

    QCoro::Task<QString> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
