#pragma once

#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The outcome of one operation that any number of coroutines wait for: a value
// (or plain completion), or an error. A QCoro::Task can be awaited only once,
// so callers that join an operation under way share one of these instead of
// the task. Copies share one state. It settles once; later settling is
// ignored. Waiters resume from the event loop in the order they arrived, never
// inside the call that settles it, so whoever settles it finishes its own step
// first.
template <typename T = void>
class SharedResult
{
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool isSettled() const { return m_state->settled; }

    void setValue(Value value)
    {
        if (m_state->settled) return;
        m_state->value = std::move(value);
        settle();
    }
    void finish() requires std::is_void_v<T> { setValue({}); }
    void setError(std::exception_ptr error)
    {
        if (m_state->settled) return;
        m_state->error = std::move(error);
        settle();
    }

    class Awaiter;
    // The value, or the error rethrown.
    Awaiter operator co_await() const { return Awaiter(m_state); }

private:
    struct State
    {
        bool settled = false;
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    void settle()
    {
        m_state->settled = true;
        for (const auto waiter : std::exchange(m_state->waiters, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();

public:
    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        bool await_ready() const noexcept { return m_state->settled; }
        void await_suspend(std::coroutine_handle<> waiter) { m_state->waiters.push_back(waiter); }
        T await_resume() const
        {
            if (m_state->error) std::rethrow_exception(m_state->error);
            if constexpr (!std::is_void_v<T>) return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
    };
};
