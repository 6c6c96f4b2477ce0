#include "features/webrtc/call_state_provider.h"

#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

CallStateProvider::~CallStateProvider() = default;

QCoro::Task<> CallStateProvider::endCallForLogout()
{
    // No call engine is attached yet, so there is never a session to end.
    Logger::info(u"[CallStateProvider] endCallForLogout: no active session"_s);
    co_return;
}

void CallStateProvider::clear()
{
    emit changed();
}
