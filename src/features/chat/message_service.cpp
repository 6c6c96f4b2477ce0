#include "features/chat/message_service.h"

#include "core/api/message_api.h"
#include "core/models/message_model.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

namespace {
const auto kMessageServiceTag = u"MessageService"_s;
} // namespace

MessageService::MessageService(MessageApi &api)
    : m_api(api)
{
}

QCoro::Task<QList<MessageModel>> MessageService::getPendingCalls(qint64 sinceMs)
{
    try {
        co_return co_await m_api.getPendingCalls(sinceMs);
    } catch (const std::exception &error) {
        Logger::error(u"getPendingCalls error: "_s + errorText(error), kMessageServiceTag);
        co_return {};
    }
}
