#pragma once

#include "memory_secure_store.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

// A secure store over a MemorySecureStore whose removals of chosen keys wait
// until the test opens the gate: an operation that clears credentials can be
// held half-way while the test acts around it.
class GatedSecureStore : public QObject, public SecureStore
{
    Q_OBJECT
public:
    GatedSecureStore();

    QCoro::Task<QString> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Removals of `key` wait from now on until openGate().
    void holdRemovals(const QString &key) { m_held.insert(key); }
    // Lets every waiting removal go on and stops holding.
    void openGate();
    // Removals waiting at the gate right now.
    int waiting() const { return m_waiting; }

    // The entries and the record of operations ("remove:auth_token").
    MemorySecureStore &memory() { return *m_memory; }

signals:
    void opened();

private:
    std::shared_ptr<MemorySecureStore> m_memory;
    QSet<QString> m_held;
    int m_waiting = 0;
};
