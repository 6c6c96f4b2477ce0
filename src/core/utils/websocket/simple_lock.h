#pragma once

#include "core/utils/websocket/lock_error.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>

// An asynchronous mutex for coroutines on the event loop. Waiters are served
// strictly in arrival order, and a release hands the lock straight to the
// first of them. It is not re-entrant: an action that asks its own lock again
// waits for itself for good.
class SimpleLock
{
public:
    SimpleLock();
    // Fails every waiter with LockError::cancelled, also one that was granted
    // the lock and has not resumed yet; the holder finishes its action.
    ~SimpleLock();
    SimpleLock(const SimpleLock &) = delete;
    SimpleLock &operator=(const SimpleLock &) = delete;

    // Runs `action` (a callable returning a QCoro::Task) while holding the lock
    // and returns its result; the lock is released when the action returns or
    // throws, and its exception is passed on. With a `timeout` the wait fails
    // with LockError::timeout once it runs out; triggering `stop` first fails
    // it with LockError::cancelled. Either way the request leaves the queue and
    // no later release grants it.
    template <typename Action>
    std::invoke_result_t<Action &> synchronized(Action action,
                                                std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                                std::stop_token stop = {})
    {
        using Result = typename std::invoke_result_t<Action &>::value_type;
        return synchronizedTask<Result>(std::move(action), timeout, std::move(stop));
    }

    bool isLocked() const;
    int waitingCount() const;

private:
    struct State;
    struct Request;

    // Releases on destruction, so a failing action still lets the next waiter in.
    class Holder
    {
    public:
        explicit Holder(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        ~Holder() { release(*m_state); }
        Holder(const Holder &) = delete;
        Holder &operator=(const Holder &) = delete;

    private:
        std::shared_ptr<State> m_state;
    };

    // The action as the coroutine keeps it: a callable's own type (a lambda's
    // has no linkage) would become a field of the coroutine frame.
    template <typename T>
    QCoro::Task<T> synchronizedTask(std::function<QCoro::Task<T>()> action,
                                    std::optional<std::chrono::milliseconds> timeout, std::stop_token stop);

    // Static and holding the state by value: a waiter may outlive the lock.
    static QCoro::Task<> acquire(std::shared_ptr<State> state, std::optional<std::chrono::milliseconds> timeout,
                                 std::stop_token stop);
    // Queues a request that the timeout or `stop` withdraw.
    static std::shared_ptr<Request> enqueue(const std::shared_ptr<State> &state,
                                            std::optional<std::chrono::milliseconds> timeout, std::stop_token stop);
    static void release(State &state);

    std::shared_ptr<State> m_state;
};

template <typename T>
QCoro::Task<T> SimpleLock::synchronizedTask(std::function<QCoro::Task<T>()> action,
                                            std::optional<std::chrono::milliseconds> timeout, std::stop_token stop)
{
    const std::shared_ptr<State> state = m_state;
    co_await acquire(state, timeout, std::move(stop));
    const Holder holder(state);
    co_return co_await action();
}
