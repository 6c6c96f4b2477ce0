#include "core/utils/websocket/simple_lock.h"

#include "core/utils/shared_result.h"

#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>

struct SimpleLock::Request
{
    SharedResult<> granted;
    std::unique_ptr<QTimer> timer;
    std::optional<std::stop_callback<std::function<void()>>> onStop;
};

struct SimpleLock::State
{
    bool locked = false;
    // Cleared when the lock (and with it the object that owns it) is destroyed.
    bool alive = true;
    std::deque<std::shared_ptr<Request>> waiting;

    // Takes a request that has not been granted out of the queue and fails it.
    void withdraw(const std::shared_ptr<Request> &request, const LockError &error)
    {
        const auto found = std::find(waiting.begin(), waiting.end(), request);
        if (found == waiting.end()) return; // granted meanwhile, or already withdrawn
        waiting.erase(found);
        request->granted.setError(std::make_exception_ptr(error));
    }
};

SimpleLock::SimpleLock()
    : m_state(std::make_shared<State>())
{
}

SimpleLock::~SimpleLock()
{
    m_state->alive = false;
    for (const auto &request : std::exchange(m_state->waiting, {}))
        request->granted.setError(std::make_exception_ptr(LockError::cancelled()));
}

bool SimpleLock::isLocked() const
{
    return m_state->locked;
}

int SimpleLock::waitingCount() const
{
    return static_cast<int>(m_state->waiting.size());
}

QCoro::Task<> SimpleLock::acquire(std::shared_ptr<State> state, std::optional<std::chrono::milliseconds> timeout,
                                  std::stop_token stop)
{
    if (!state->locked) {
        state->locked = true;
        co_return;
    }

    const std::shared_ptr<Request> request = enqueue(state, timeout, std::move(stop));
    co_await request->granted; // rethrows the timeout or the cancellation
    // A grant resumes the waiter one event-loop turn later. If the lock's
    // owner was destroyed in that turn, the action would run on a dead
    // object: end the wait the way the destructor ends those still queued.
    if (!state->alive) throw LockError::cancelled();
}

std::shared_ptr<SimpleLock::Request> SimpleLock::enqueue(const std::shared_ptr<State> &state,
                                                         std::optional<std::chrono::milliseconds> timeout,
                                                         std::stop_token stop)
{
    auto request = std::make_shared<Request>();
    state->waiting.push_back(request);
    // Weak on both sides: the timer and the stop callback live inside the request.
    const std::weak_ptr<State> weakState = state;
    const std::weak_ptr<Request> weakRequest = request;
    auto withdraw = [weakState, weakRequest](const LockError &error) {
        const auto lockState = weakState.lock();
        const auto pending = weakRequest.lock();
        if (lockState && pending) lockState->withdraw(pending, error);
    };
    if (timeout) {
        request->timer = std::make_unique<QTimer>();
        request->timer->setSingleShot(true);
        request->timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(request->timer.get(), &QTimer::timeout,
                         [withdraw, limit = *timeout] { withdraw(LockError::timeout(limit)); });
        request->timer->start(*timeout);
    }
    if (stop.stop_possible()) request->onStop.emplace(stop, [withdraw] { withdraw(LockError::cancelled()); });
    return request;
}

void SimpleLock::release(State &state)
{
    if (state.waiting.empty()) {
        state.locked = false;
        return;
    }
    // The lock stays taken and passes straight to the first waiter.
    const auto next = state.waiting.front();
    state.waiting.pop_front();
    if (next->timer) next->timer->stop();
    next->granted.finish();
}
