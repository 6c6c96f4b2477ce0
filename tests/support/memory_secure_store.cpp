/*
 * Each operation records itself, yields to the event loop, and only then throws or touches
 * `entries`, so a refused write or removal leaves the entries as they were.
 */
#include "memory_secure_store.h"

#include <QCoroTimer>

#include <chrono>

using namespace std::chrono_literals;

bool MemorySecureStore::matches(const QSet<QString> &keys, const QString &key)
{
    return keys.contains(key) || keys.contains(QStringLiteral("*"));
}

QCoro::Task<QString> MemorySecureStore::read(QString key)
{
    operations.append(QStringLiteral("read:") + key);
    co_await QCoro::sleepFor(0ms); // a real store answers later, never inline
    if (matches(failingReads, key)) throw SecureStoreError(QStringLiteral("read refused"));
    // An absent key is no error: it reads as a null string.
    co_return entries.value(key);
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    operations.append(QStringLiteral("write:") + key);
    co_await QCoro::sleepFor(0ms);
    if (matches(failingWrites, key)) throw SecureStoreError(QStringLiteral("write refused"));
    entries.insert(key, value);
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    operations.append(QStringLiteral("remove:") + key);
    // The wait comes after the record, so a hanging removal still shows in `operations` while its
    // entry stays in place.
    if (matches(hangingRemoves, key)) co_await QCoro::sleepFor(24h);
    co_await QCoro::sleepFor(0ms);
    if (matches(failingRemoves, key)) throw SecureStoreError(QStringLiteral("remove refused"));
    entries.remove(key);
}
