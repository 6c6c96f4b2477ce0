#pragma once

#include "core/utils/text_error.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QTimer;

struct BaseProviderTimings
{
    // Changes made within this window reach listeners as one notification, so
    // a burst of updates redraws bound views once.
    std::chrono::milliseconds notifyDelay{100};
};

// Base of the change-notifying state providers. Listeners connect to
// changed(); notifyListeners() requests a notification and requests are
// coalesced: the first starts a timer and every request until it fires joins
// it. While a NotificationBatch is alive no timer starts at all; the batch
// remembers that a request came and starts the timer when the outermost batch
// ends.
//
// The helpers run an asynchronous action (a callable returning a
// QCoro::Task<T>) with the loading flag set around it and/or its failure kept
// as the error text. The action is called only after the flags are set.
class BaseProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)

public:
    explicit BaseProvider(QObject *parent = nullptr);
    explicit BaseProvider(BaseProviderTimings timings, QObject *parent = nullptr);
    ~BaseProvider() override;

    // Result of the error-capturing helpers: the action's value, or none when
    // it failed; for an action without a value, whether it succeeded.
    template <typename T>
    using Outcome = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    // The error text for views; empty when there is none.
    QString errorText() const { return m_error.value_or(QString()); }

    void setLoading(bool loading);
    void setError(std::optional<QString> error);

    // Asks for one change notification (see the class comment).
    void notifyListeners();

    // Holds notifications back while alive. Nested batches count a depth; the
    // outermost one to end sends what was requested meanwhile.
    class [[nodiscard]] NotificationBatch
    {
    public:
        explicit NotificationBatch(BaseProvider &provider);
        ~NotificationBatch();
        NotificationBatch(const NotificationBatch &) = delete;
        NotificationBatch &operator=(const NotificationBatch &) = delete;

    private:
        QPointer<BaseProvider> m_provider;
    };
    NotificationBatch batchNotifications() { return NotificationBatch(*this); }

    template <typename Action>
    using ResultOf = typename std::invoke_result_t<Action>::value_type;

    // setLoading(true), the action, setLoading(false) also when it failed; the
    // failure is passed on.
    template <typename Action>
    QCoro::Task<ResultOf<Action>> runWithLoading(Action action)
    {
        return loadingTask<ResultOf<Action>>(std::move(action));
    }

    // Clears the error, runs the action; a failure becomes the error text and
    // the outcome none instead of being passed on.
    template <typename Action>
    QCoro::Task<Outcome<ResultOf<Action>>> runWithErrorHandling(Action action)
    {
        return errorHandlingTask<ResultOf<Action>>(std::move(action));
    }

    // Both: loading flag around the action, failure kept as the error text.
    template <typename Action>
    QCoro::Task<Outcome<ResultOf<Action>>> runWithLoadingAndErrorHandling(Action action)
    {
        return loadingAndErrorHandlingTask<ResultOf<Action>>(std::move(action));
    }

    // The text form of a failure: a TextError's message (the text the user
    // sees for REST failures), else what() of a standard exception.
    static QString errorTextOf(std::exception_ptr error);

signals:
    void changed();

private:
    // The action as the helpers' coroutines keep it: a callable's own type
    // (a lambda's has no linkage) would become a field of every frame.
    template <typename T>
    using StoredAction = std::function<QCoro::Task<T>()>;

    template <typename T>
    QCoro::Task<T> loadingTask(StoredAction<T> action);
    template <typename T>
    QCoro::Task<Outcome<T>> errorHandlingTask(StoredAction<T> action);
    template <typename T>
    QCoro::Task<Outcome<T>> loadingAndErrorHandlingTask(StoredAction<T> action);

    // Runs the action and keeps its failure in `failure` instead of throwing.
    template <typename T>
    static QCoro::Task<Outcome<T>> attempt(StoredAction<T> action, std::exception_ptr &failure);
    void scheduleNotification();

    QTimer *m_notifyTimer;
    int m_batchDepth = 0;
    bool m_notifyPending = false;
    bool m_isLoading = false;
    std::optional<QString> m_error;
};

// The helpers are coroutines on `this`: after the action the provider may be
// gone (a page-bound provider closed meanwhile), so its state is touched only
// while the guard holds.

template <typename T>
QCoro::Task<BaseProvider::Outcome<T>> BaseProvider::attempt(StoredAction<T> action, std::exception_ptr &failure)
{
    Outcome<T> outcome{};
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action();
            outcome = true;
        } else {
            outcome = co_await action();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return outcome;
}

template <typename T>
QCoro::Task<T> BaseProvider::loadingTask(StoredAction<T> action)
{
    QPointer<BaseProvider> guard(this);
    setLoading(true);
    std::exception_ptr failure;
    auto outcome = co_await attempt<T>(std::move(action), failure);
    if (guard) setLoading(false);
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) co_return std::move(*outcome);
}

template <typename T>
QCoro::Task<BaseProvider::Outcome<T>> BaseProvider::errorHandlingTask(StoredAction<T> action)
{
    QPointer<BaseProvider> guard(this);
    setError(std::nullopt);
    std::exception_ptr failure;
    auto outcome = co_await attempt<T>(std::move(action), failure);
    if (failure && guard) setError(errorTextOf(failure));
    co_return outcome;
}

template <typename T>
QCoro::Task<BaseProvider::Outcome<T>> BaseProvider::loadingAndErrorHandlingTask(StoredAction<T> action)
{
    QPointer<BaseProvider> guard(this);
    setLoading(true);
    setError(std::nullopt);
    std::exception_ptr failure;
    auto outcome = co_await attempt<T>(std::move(action), failure);
    if (guard) {
        if (failure) setError(errorTextOf(failure));
        setLoading(false);
    }
    co_return outcome;
}
