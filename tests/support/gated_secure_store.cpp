/*
 * Each operation first awaits pass(), which lets it through or suspends it until opened() is
 * emitted, so a held removal has not yet touched the memory store.
 */
#include "gated_secure_store.h"

#include <QCoroSignal>

GatedSecureStore::GatedSecureStore()
    : m_memory(std::make_shared<MemorySecureStore>())
{
}

QCoro::Task<> GatedSecureStore::pass(QString operation)
{
    // remove() both tests and uses up a one-time hold, so the next removal of that key passes.
    if (!m_held.contains(operation) && !m_heldOnce.remove(operation)) co_return;
    ++m_waiting;
    co_await qCoro(this, &GatedSecureStore::opened);
}

QCoro::Task<QString> GatedSecureStore::read(QString key)
{
    co_await pass(QStringLiteral("read:") + key);
    co_return co_await m_memory->read(std::move(key));
}

QCoro::Task<> GatedSecureStore::write(QString key, QString value)
{
    co_await pass(QStringLiteral("write:") + key);
    co_await m_memory->write(std::move(key), std::move(value));
}

QCoro::Task<> GatedSecureStore::remove(QString key)
{
    co_await pass(QStringLiteral("remove:") + key);
    co_await m_memory->remove(std::move(key));
}

void GatedSecureStore::openGate()
{
    // Cleared before the signal, so that operations resumed by it find no hold left.
    m_held.clear();
    m_heldOnce.clear();
    m_waiting = 0;
    emit opened();
}
