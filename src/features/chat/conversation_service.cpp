/*
 * Wraps the conversation API's coroutines so that callers meet one of two failure styles. Loads,
 * group creation and setting updates catch an exception, log it and return an empty value, none or
 * false, while membership, administration, QR join, delete and clear log it and throw it on. The
 * two helpers at the top hold the log-and-rethrow and log-and-return-false patterns, and the
 * methods hand them a lambda that makes the API call. The sorting functions are static and share
 * one ordering routine. The sole state is a reference to the API, which has to outlive the service
 * and its running tasks.
 */
#include "features/chat/conversation_service.h"

#include "core/api/conversation_api.h"
#include "core/models/conversation_model.h"
#include "core/models/user_model.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QUuid>

#include <functional>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const auto kConversationServiceTag = u"ConversationService"_s;

// Runs the call `start` makes, whose failure the caller must hear of: logged
// with `prefix`, passed on. (A factory rather than a task: a task handed in as
// an argument would end its life inside its own completion.)
QCoro::Task<> reportedCall(std::function<QCoro::Task<>()> start, QString prefix)
{
    // The factory call sits inside the try as well, so an exception thrown before a task exists is
    // logged the same way.
    try {
        // A named local keeps the task in this frame until the await is over.
        auto call = start();
        co_await call;
    } catch (const std::exception &error) {
        Logger::error(prefix + errorText(error), kConversationServiceTag);
        // A bare throw passes on the original exception object, so the awaiting caller can still
        // tell its type.
        throw;
    }
}

// Runs the settings update `start` makes: false, logged with `prefix`, on any failure.
QCoro::Task<bool> settingUpdate(std::function<QCoro::Task<bool>()> start, QString prefix)
{
    try {
        auto call = start();
        // A false that the call itself returns goes through without a log line; the catch below
        // logs exceptions.
        const bool accepted = co_await call;
        co_return accepted;
    } catch (const std::exception &error) {
        Logger::error(prefix + errorText(error), kConversationServiceTag);
        co_return false;
    }
}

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
    // Shares the paging of tryLoadConversations and folds its none into an empty list. A caller
    // that must tell a failure from "nothing changed" has to use that method instead.
    auto load = tryLoadConversations(time);
    std::optional<QList<ConversationModel>> loaded = co_await load;
    co_return loaded ? std::move(*loaded) : QList<ConversationModel>{};
}

QCoro::Task<std::optional<QList<ConversationModel>>>
ConversationService::tryLoadConversations(std::optional<IsoDateTime> time)
{
    try {
        // Without a time there is one unbounded request and no paging.
        if (!time) co_return co_await m_api.getConversationList();

        QList<ConversationModel> conversations;
        // Unset for the first page, so that request is bounded by `time` alone; later it holds the
        // updatedAt of the last conversation received.
        std::optional<IsoDateTime> startTime;
        // With 45 changed conversations the pages hold 20, 20 and 5, and the third ends the loop.
        // With exactly 40, a third, empty page is needed to learn that nothing is left.
        for (int pages = 1;; ++pages) {
            const QList<ConversationModel> page = co_await m_api.getConversationList(startTime, time);
            conversations.append(page);
            // Tested after the append, so a short last page is kept. Past this line the page holds
            // at least kFullPage items, which is what lets constLast() be called below.
            if (page.size() < kFullPage) break;
            // A server that takes the bound as inclusive hands back a page of
            // equal times again and again: the cursor must move or the loop ends.
            const IsoDateTime next = page.constLast().updatedAt;
            if (startTime == next) break;
            // Reaching the cap is no failure: the conversations gathered so far are returned,
            // 10,000 of them with 500 pages of 20.
            if (pages == kMaxConversationPages) {
                Logger::warning(u"[ConversationService] stopped after %1 pages"_s.arg(pages), kConversationServiceTag);
                break;
            }
            startTime = next;
        }
        co_return conversations;
    } catch (const std::exception &error) {
        // A failure on a later page discards the earlier ones too, so a caller never takes a
        // partial load for a complete one.
        Logger::error(u"[ConversationService] loadConversations failed"_s, kConversationServiceTag, errorText(error));
        co_return std::nullopt;
    }
}

QCoro::Task<QList<ConversationModel>> ConversationService::loadMoreConversations(IsoDateTime time)
{
    try {
        // Hands `time` over in the same position as the paging loop's cursor. A failure gives an
        // empty list, which looks the same as having reached the end.
        co_return co_await m_api.getConversationList(time);
    } catch (const std::exception &error) {
        Logger::error(u"[ConversationService] loadMoreConversations failed"_s, kConversationServiceTag,
                      errorText(error));
        co_return {};
    }
}

QCoro::Task<std::optional<ConversationModel>> ConversationService::getConversationDetail(QString conversationId)
{
    // The id was taken by value and so lives in the coroutine frame; the caller's string may be
    // gone by the time the reply arrives.
    try {
        co_return co_await m_api.getConversationDetail(conversationId);
    } catch (const std::exception &error) {
        Logger::error(u"[ConversationService] getConversationDetail failed"_s, kConversationServiceTag,
                      errorText(error));
        co_return std::nullopt;
    }
}

namespace {
// The conversations in display order, as pointers: the keys are read once
// and the conversations, which are large, are not moved while sorting.
template <typename Conversations>
std::vector<const ConversationModel *> displayOrder(const Conversations &conversations)
{
    // Points into the caller's container, which must not be changed or destroyed while the
    // resulting order is in use.
    struct SortKey
    {
        bool isTop;
        IsoDateTime activity;
        const ConversationModel *conversation;
        qsizetype index;
    };
    std::vector<SortKey> keys;
    keys.reserve(size_t(conversations.size()));
    qsizetype index = 0;
    for (const ConversationModel &conversation : conversations)
        keys.push_back({conversation.isTop, activityTime(conversation), &conversation, index++});
    // Compares field by field until one differs: a pinned conversation from 09:00 comes before an
    // unpinned one from 12:00, and that one before an unpinned one from 11:00.
    std::sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) {
        if (a.isTop != b.isTop) return a.isTop;
        if (a.activity != b.activity) return a.activity > b.activity;
        if (a.conversation->objectId != b.conversation->objectId)
            return a.conversation->objectId < b.conversation->objectId;
        // std::sort gives no promise about equal elements, so the position in the container
        // decides last and no two keys compare equal.
        return a.index < b.index; // as a stable sort leaves equal conversations
    });
    std::vector<const ConversationModel *> order;
    order.reserve(keys.size());
    for (const SortKey &key : keys)
        order.push_back(key.conversation);
    return order;
}
} // namespace

QList<ConversationModel> &ConversationService::sortConversations(QList<ConversationModel> &conversations)
{
    // Its own copy of the items, which are moved from below.
    conversations.detach();
    // The const view keeps the iteration from detaching, so the pointers refer to the very items
    // moved from below.
    const QList<ConversationModel> &unsorted = conversations;
    const std::vector<const ConversationModel *> order = displayOrder(unsorted);
    QList<ConversationModel> sorted;
    sorted.reserve(conversations.size());
    // The cast is allowed because the items are not const themselves, only the view is. Each
    // pointer occurs once in the order, so no item is moved from twice.
    for (const ConversationModel *conversation : order)
        sorted.append(std::move(*const_cast<ConversationModel *>(conversation)));
    // Replaces the emptied items; the pointers in `order` must not be used after this.
    conversations = std::move(sorted);
    return conversations;
}

QList<ConversationModel>
ConversationService::sortedConversations(const QHash<QString, ConversationModel> &conversations)
{
    QList<ConversationModel> sorted;
    sorted.reserve(conversations.size());
    // Copies where sortConversations moves, since the hash remains the caller's and must stay
    // intact.
    for (const ConversationModel *conversation : displayOrder(conversations))
        sorted.append(*conversation);
    return sorted;
}

QCoro::Task<std::optional<ConversationModel>> ConversationService::createGroupConversation(QStringList memberIds)
{
    Logger::info(u"开始创建群聊，成员: "_s + memberIds.join(u", "_s) + u", 名称: "_s + ConversationApi::newGroupName(),
                 kConversationServiceTag);
    try {
        // Unlike join and leave, a failure ends here as none and the caller sees no exception.
        co_return co_await m_api.createGroupConversation(memberIds);
    } catch (const std::exception &error) {
        Logger::error(u"创建群聊失败: "_s + errorText(error), kConversationServiceTag);
        co_return std::nullopt;
    }
}

QCoro::Task<> ConversationService::join(QString conversationId, QStringList members)
{
    // Not a coroutine itself: it returns the helper's task at once. The lambda therefore captures
    // the arguments by value, as references to them would dangle once this function has returned.
    return reportedCall(
        [this, conversationId, members] { return m_api.join(conversationId, members); }, u"加入会话失败: "_s);
}

QCoro::Task<> ConversationService::leave(QString conversationId, QStringList members)
{
    return reportedCall(
        [this, conversationId, members] { return m_api.leave(conversationId, members); }, u"移除会话失败: "_s);
}

QCoro::Task<std::optional<QList<UserModel>>> ConversationService::getMembers(QString conversationId)
{
    try {
        co_return co_await m_api.getMembers(conversationId);
    } catch (const std::exception &error) {
        Logger::error(u"getMembers error: "_s + errorText(error), kConversationServiceTag);
        co_return std::nullopt;
    }
}

QCoro::Task<bool> ConversationService::updateConversationSetting(QString conversationId, QJsonObject settings)
{
    // An exception becomes false here, so callers need no try block around a setting update.
    return settingUpdate(
        [this, conversationId, settings] { return m_api.updateConversationSetting(conversationId, settings); }, u"更新会话设置失败: "_s);
}

QCoro::Task<bool> ConversationService::updateConversationInfoSetting(QString conversationId, QJsonObject settings)
{
    return settingUpdate(
        [this, conversationId, settings] { return m_api.updateConversationInfoSetting(conversationId, settings); }, u"更新会话Info设置失败: "_s);
}

QCoro::Task<> ConversationService::addGroupAdmin(QString adminId, QString conversationId)
{
    // The admin's id comes first here and in removeGroupAdmin, whereas transferGroupOwner takes
    // the conversation first. Both are QString, so a swapped pair would still compile.
    return reportedCall(
        [this, adminId, conversationId] { return m_api.addGroupAdmin(adminId, conversationId); }, u"添加管理员失败: "_s);
}

QCoro::Task<> ConversationService::removeGroupAdmin(QString adminId, QString conversationId)
{
    return reportedCall(
        [this, adminId, conversationId] { return m_api.removeGroupAdmin(adminId, conversationId); }, u"移除管理员失败: "_s);
}

QCoro::Task<> ConversationService::transferGroupOwner(QString conversationId, QString leader)
{
    return reportedCall(
        [this, conversationId, leader] { return m_api.transferGroupOwner(conversationId, leader); }, u"转让群主失败: "_s);
}

QCoro::Task<> ConversationService::dismissGroup(QString conversationId)
{
    return reportedCall(
        [this, conversationId] { return m_api.dismissGroup(conversationId); }, u"解散群聊失败: "_s);
}

QCoro::Task<std::optional<ConversationModel>> ConversationService::joinGroupByQrCode(QString conversationId,
                                                                                     QString sharedUserId)
{
    // Logs and rethrows by hand, because reportedCall's task carries no value and this call has a
    // conversation to return.
    try {
        co_return co_await m_api.joinByQrCode(conversationId, sharedUserId);
    } catch (const std::exception &error) {
        Logger::error(u"扫码进群失败: "_s + errorText(error), kConversationServiceTag);
        throw;
    }
}

QCoro::Task<> ConversationService::deleteConversation(QString conversationId)
{
    return reportedCall(
        [this, conversationId] { return m_api.deleteConversation(conversationId); }, u"deleteConversation error: "_s);
}

QCoro::Task<> ConversationService::clearConversation(QString conversationId)
{
    return reportedCall(
        [this, conversationId] { return m_api.clearConversation(conversationId); }, u"clearConversation error: "_s);
}

QJsonObject ConversationService::noticeSetting(const QString &text)
{
    // Builds the object and sends nothing. The result has the shape {notice: {objectId, text}},
    // with the id written without braces.
    const QJsonObject notice{{u"objectId"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)}, {u"text"_s, text}};
    return QJsonObject{{u"notice"_s, notice}};
}
