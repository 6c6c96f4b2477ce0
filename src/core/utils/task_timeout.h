#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace TaskTimeout {
// Emits once when the raced task has settled.
class Settled : public QObject
{
    Q_OBJECT
signals:
    void settled();
};

template <typename T>
struct Race
{
    Settled signal;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct Race<void>
{
    Settled signal;
    bool done = false;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            race->value = co_await std::move(task);
    } catch (...) {
        race->error = std::current_exception();
    }
    race->done = true;
    emit race->signal.settled();
}

template <typename T>
QCoro::Task<bool> race(std::shared_ptr<Race<T>> race, std::chrono::milliseconds limit)
{
    if (!race->done) co_await qCoro(&race->signal, &Settled::settled, limit);
    if (!race->done) co_return false;
    if (race->error) std::rethrow_exception(race->error);
    co_return true;
}
} // namespace TaskTimeout

// Awaits `task` for at most `limit`. When the limit passes first the result is
// empty and the task runs on with nobody waiting for it; an exception the task
// throws in time is rethrown here.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<TaskTimeout::Race<T>>();
    TaskTimeout::settle(std::move(task), race);
    if (!co_await TaskTimeout::race(race, limit)) co_return std::nullopt;
    co_return std::move(race->value);
}

// The same for a task without a result: true when it finished within `limit`.
inline QCoro::Task<bool> withTimeout(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<TaskTimeout::Race<void>>();
    TaskTimeout::settle(std::move(task), race);
    co_return co_await TaskTimeout::race(race, limit);
}
