/*
 * Each piece of server work is queued to an object living on the worker thread, and the caller
 * blocks until it returns, so the lambdas may capture references.
 */
#include "server_thread.h"

#include "fake_brevant_server.h"

ServerThread::ServerThread(const std::function<void(FakeBrevantServer &)> &setUp)
{
    m_context.moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        &m_context,
        [this, &setUp] {
            m_server = new FakeBrevantServer();
            m_server->start();
            m_host = m_server->host();
            setUp(*m_server);
        },
        Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread()
{
    // Deletion comes before quit() because it needs the thread's event loop; once that has ended,
    // this blocking call would never return.
    QMetaObject::invokeMethod(
        &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ServerThread::run(const std::function<void(FakeBrevantServer &)> &work)
{
    // Calling this from the server's own thread would deadlock, as that thread would wait for
    // itself.
    QMetaObject::invokeMethod(
        &m_context, [this, &work] { work(*m_server); }, Qt::BlockingQueuedConnection);
}
