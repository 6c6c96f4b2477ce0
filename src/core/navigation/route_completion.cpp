/*
 * Settles a route's result once and hands it to waiting coroutines, whether they start waiting
 * before or after that moment.
 */
#include "core/navigation/route_completion.h"

#include <QCoro/QCoroQml>
#include <QCoroSignal>

#include <coroutine>
#include <mutex>

void RouteCompletion::complete(const QVariant &result)
{
    if (m_completed) return;
    m_completed = true;
    m_result = result;
    QMetaObject::invokeMethod(this, &RouteCompletion::completed, Qt::QueuedConnection);
}

QCoro::Task<QVariant> RouteCompletion::wait(std::shared_ptr<RouteCompletion> completion)
{
    // The signal comes once, so a wait begun after it would never resume without this check. The
    // shared pointer parameter keeps the completion alive while the coroutine is suspended.
    if (!completion->isCompleted()) co_await qCoro(completion.get(), &RouteCompletion::completed);
    co_return completion->result();
}

QCoro::Task<QVariant> RouteCompletion::none()
{
    co_return QVariant();
}

void RouteCompletion::ensureQmlTaskTypes()
{
    static std::once_flag registered;
    std::call_once(registered, [] { QCoro::Qml::registerTypes(); });
}

QCoro::Task<QVariant> RouteCompletion::forQml(QCoro::Task<QVariant> task, QPointer<QJSEngine> engine)
{
    QVariant result = co_await std::move(task);
    if (!engine) co_await std::suspend_always{};
    co_return result;
}
