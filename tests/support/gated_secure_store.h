#pragma once

#include "memory_secure_store.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

// A secure store over a MemorySecureStore whose operations on chosen keys
// wait until the test opens the gate: an operation that stores or clears
// credentials can be held half-way while the test acts around it.
class GatedSecureStore : public QObject, public SecureStore
{
    Q_OBJECT
public:
    GatedSecureStore();

    QCoro::Task<QString> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Removals of `key` wait from now on until openGate().
    void holdRemovals(const QString &key) { m_held.insert(QStringLiteral("remove:") + key); }
    // Only the next removal of `key` waits; later ones go through.
    void holdNextRemoval(const QString &key) { m_heldOnce.insert(QStringLiteral("remove:") + key); }
    // Reads or writes of `key` wait from now on until openGate().
    void holdReads(const QString &key) { m_held.insert(QStringLiteral("read:") + key); }
    void holdWrites(const QString &key) { m_held.insert(QStringLiteral("write:") + key); }
    // Lets every waiting operation go on and stops holding.
    void openGate();
    // Operations waiting at the gate right now.
    int waiting() const { return m_waiting; }

    // The entries and the record of operations ("remove:auth_token").
    MemorySecureStore &memory() { return *m_memory; }

signals:
    void opened();

private:
    // Waits at the gate when `operation` ("remove:key") is held.
    QCoro::Task<> pass(QString operation);

    std::shared_ptr<MemorySecureStore> m_memory;
    QSet<QString> m_held;
    QSet<QString> m_heldOnce;
    int m_waiting = 0;
};
