#pragma once

#include "core/utils/shared_result.h"

#include <QCoroTask>
#include <QObject>

// Starts a job that reports its end through the signal `finished`, and waits
// for that signal. The connection is made before the job starts, so an end
// reported from inside start() (a keychain job does so when no keychain
// service can be reached) is heard all the same.
template <typename Job, typename Signal, typename Start>
QCoro::Task<> startAndWaitFor(Job *job, Signal finished, Start start)
{
    SharedResult<> done;
    QObject::connect(
        job, finished, job, [done]() mutable { done.finish(); }, Qt::SingleShotConnection);
    start();
    co_await done;
}
