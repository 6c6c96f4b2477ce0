#pragma once

#include "platform/secure_store.h"

#include <QMap>
#include <QSet>
#include <QStringList>

// An in-memory secure store with failures on demand and a record of every
// operation ("read:key", "write:key", "remove:key").
class MemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<QString> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QMap<QString, QString> entries;
    QStringList operations;

    // Keys whose operations throw SecureStoreError; "*" fails every key.
    QSet<QString> failingReads;
    QSet<QString> failingWrites;
    QSet<QString> failingRemoves;
    // Keys whose removal never completes.
    QSet<QString> hangingRemoves;

private:
    static bool matches(const QSet<QString> &keys, const QString &key);
};
