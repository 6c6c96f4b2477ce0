#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>

// Starts a job that reports its end through the signal `finished`, and waits
// for that signal.
template <typename Job, typename Signal, typename Start>
QCoro::Task<> startAndWaitFor(Job *job, Signal finished, Start start)
{
    auto done = qCoro(job, finished, std::chrono::milliseconds(-1));
    start();
    co_await std::move(done);
}
