#include "features/chat/conversation_service.h"

#include "core/api/conversation_api.h"
#include "core/models/conversation_model.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const auto kConversationServiceTag = u"ConversationService"_s;

IsoDateTime activityTime(const ConversationModel &conversation)
{
    return conversation.info.lastMessage ? conversation.info.lastMessage->createdAt : conversation.updatedAt;
}
} // namespace

ConversationService::ConversationService(ConversationApi &api)
    : m_api(api)
{
}

QCoro::Task<QList<ConversationModel>> ConversationService::loadConversations(std::optional<IsoDateTime> time)
{
    try {
        if (!time) co_return co_await m_api.getConversationList();

        QList<ConversationModel> conversations;
        std::optional<IsoDateTime> startTime;
        for (int pages = 1;; ++pages) {
            const QList<ConversationModel> page = co_await m_api.getConversationList(startTime, time);
            conversations.append(page);
            if (page.size() < kFullPage) break;
            // A server that takes the bound as inclusive hands back a page of
            // equal times again and again: the cursor must move or the loop ends.
            const IsoDateTime next = page.constLast().updatedAt;
            if (startTime == next) break;
            if (pages == kMaxConversationPages) {
                Logger::warning(u"[ConversationService] stopped after %1 pages"_s.arg(pages), kConversationServiceTag);
                break;
            }
            startTime = next;
        }
        co_return conversations;
    } catch (const std::exception &error) {
        Logger::error(u"[ConversationService] loadConversations failed"_s, kConversationServiceTag, errorText(error));
        co_return {};
    }
}

QCoro::Task<QList<ConversationModel>> ConversationService::loadMoreConversations(IsoDateTime time)
{
    try {
        co_return co_await m_api.getConversationList(time);
    } catch (const std::exception &error) {
        Logger::error(u"[ConversationService] loadMoreConversations failed"_s, kConversationServiceTag,
                      errorText(error));
        co_return {};
    }
}

QCoro::Task<std::optional<ConversationModel>> ConversationService::getConversationDetail(QString conversationId)
{
    try {
        co_return co_await m_api.getConversationDetail(conversationId);
    } catch (const std::exception &error) {
        Logger::error(u"[ConversationService] getConversationDetail failed"_s, kConversationServiceTag,
                      errorText(error));
        co_return std::nullopt;
    }
}

QList<ConversationModel> &ConversationService::sortConversations(QList<ConversationModel> &conversations)
{
    std::stable_sort(conversations.begin(), conversations.end(),
                     [](const ConversationModel &a, const ConversationModel &b) {
                         if (a.isTop != b.isTop) return a.isTop;
                         const IsoDateTime aTime = activityTime(a);
                         const IsoDateTime bTime = activityTime(b);
                         if (aTime != bTime) return aTime > bTime;
                         return a.objectId < b.objectId;
                     });
    return conversations;
}

QCoro::Task<std::optional<ConversationModel>> ConversationService::createGroupConversation(QStringList memberIds)
{
    Logger::info(u"开始创建群聊，成员: "_s + memberIds.join(u", "_s) + u", 名称: "_s + ConversationApi::newGroupName(),
                 kConversationServiceTag);
    try {
        co_return co_await m_api.createGroupConversation(memberIds);
    } catch (const std::exception &error) {
        Logger::error(u"创建群聊失败: "_s + errorText(error), kConversationServiceTag);
        co_return std::nullopt;
    }
}
