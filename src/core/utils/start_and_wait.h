#pragma once

#include "core/utils/shared_result.h"

#include <QCoroTask>
#include <QObject>

namespace StartAndWait {
inline QCoro::Task<> awaitDone(SharedResult<> done)
{
    co_await done;
}
} // namespace StartAndWait

// Starts a job that reports its end through the signal `finished`, and waits
// for that signal. The connection is made before the job starts, so an end
// reported from inside start() (a keychain job does so when no keychain
// service can be reached) is heard all the same. `start` runs before this
// returns; only the shared result waits in the coroutine.
template <typename Job, typename Signal, typename Start>
QCoro::Task<> startAndWaitFor(Job *job, Signal finished, Start start)
{
    SharedResult<> done;
    QObject::connect(
        job, finished, job, [done]() mutable { done.finish(); }, Qt::SingleShotConnection);
    start();
    return StartAndWait::awaitDone(std::move(done));
}
