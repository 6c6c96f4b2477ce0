#pragma once

#include "core/utils/text_error.h"

#include <chrono>

// Why a SimpleLock wait ended without the lock.
class LockError : public TextError
{
public:
    enum class Reason { timeout, cancelled };

    static LockError timeout(std::chrono::milliseconds limit)
    {
        return LockError(Reason::timeout, QStringLiteral("Lock acquisition timeout"), limit);
    }
    static LockError cancelled() { return LockError(Reason::cancelled, QStringLiteral("Lock request cancelled"), {}); }

    Reason reason() const { return m_reason; }
    // The time limit that ran out; zero for a cancellation.
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    LockError(Reason reason, QString message, std::chrono::milliseconds limit)
        : TextError(std::move(message))
        , m_reason(reason)
        , m_limit(limit)
    {
    }

    Reason m_reason;
    std::chrono::milliseconds m_limit;
};
