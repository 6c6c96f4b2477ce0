/*
 * Records first and throws second, so a failing call still appears in `calls`.
 */
#include "platform_call_log.h"

#include "platform/platform_error.h"

void PlatformCallLog::record(const QString &call)
{
    calls.append(call);
    if (m_failing.contains(call)) throw PlatformError(call + QStringLiteral(" failed"));
}
