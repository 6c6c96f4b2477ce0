#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace BackgroundTask {
// Resumes the caller with the future's result, or rethrows what the work threw.
// Only the future lives in the coroutine frame: the work (often a lambda,
// whose type has no linkage) stays in the thread pool's job.
template <typename Result>
QCoro::Task<Result> awaitResult(QFuture<Result> future)
{
    if constexpr (std::is_void_v<Result>) {
        co_await future;
        future.waitForFinished(); // rethrows what the work threw; the future is finished already
    } else {
        co_return co_await future;
    }
}
} // namespace BackgroundTask

// Runs `work` on `pool` and resumes the caller on its own thread with the
// result (or the exception `work` threw). `work` must own what it touches:
// pass copies, never this object's members.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> runInBackground(QThreadPool &pool, Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return BackgroundTask::awaitResult<Result>(std::move(future));
}

// The same on the global thread pool.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> runInBackground(Work work)
{
    return runInBackground(*QThreadPool::globalInstance(), std::move(work));
}
