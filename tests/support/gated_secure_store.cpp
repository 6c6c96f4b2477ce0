#include "gated_secure_store.h"

#include <QCoroSignal>
#include <QPointer>

GatedSecureStore::GatedSecureStore()
    : m_memory(std::make_shared<MemorySecureStore>())
{
}

QCoro::Task<QString> GatedSecureStore::read(QString key)
{
    co_return co_await m_memory->read(std::move(key));
}

QCoro::Task<> GatedSecureStore::write(QString key, QString value)
{
    co_await m_memory->write(std::move(key), std::move(value));
}

QCoro::Task<> GatedSecureStore::remove(QString key)
{
    if (m_held.contains(key)) {
        ++m_waiting;
        co_await qCoro(this, &GatedSecureStore::opened);
    }
    co_await m_memory->remove(std::move(key));
}

void GatedSecureStore::openGate()
{
    m_held.clear();
    m_waiting = 0;
    emit opened();
}
