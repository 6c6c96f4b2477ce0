#include "platform/secure_store.h"

SecureStoreError::SecureStoreError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

SecureStore::~SecureStore() = default;
