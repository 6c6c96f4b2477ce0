#pragma once

#include "platform/launcher_badge.h"

#include <exception>
#include <functional>

// A launcher badge that answers what the test sets, or throws what it sets.
class FakeLauncherBadge : public LauncherBadge
{
public:
    bool answer = true;
    // Thrown by both operations when set.
    std::function<void()> failure;
    QList<qint64> counts;
    int clears = 0;

    bool setCount(qint64 count) override
    {
        if (failure) failure();
        counts.append(count);
        return answer;
    }
    bool clear() override
    {
        if (failure) failure();
        ++clears;
        return answer;
    }
};
