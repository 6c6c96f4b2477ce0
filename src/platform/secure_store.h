#pragma once

#include "core/utils/text_error.h"

#include <QCoroTask>
#include <QString>

// A failure of the OS secure store (locked, missing, access refused).
class SecureStoreError : public TextError
{
public:
    using TextError::TextError;
};

// Texts kept by key in the operating system's secure store. Every operation is
// asynchronous and throws SecureStoreError when the store fails.
class SecureStore
{
public:
    virtual ~SecureStore();

    // The stored text, or a null string when the key has no entry.
    virtual QCoro::Task<QString> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting a key that has no entry succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};
