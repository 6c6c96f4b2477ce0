/*
 * Wraps the server's message calls: each coroutine builds a JSON body or a query, sends it through
 * ApiReply with a message for the failure case, and turns the answer into models. History takes a
 * special path that reads the reply's text directly where it can. New messages do not use HTTP at
 * all; they leave through the WebSocket service, which must be attached before sendMessage() is
 * called.
 */
#include "core/api/message_api.h"

#include "core/api/active_call_info.h"
#include "core/api/api_reply.h"
#include "core/api/api_reply_list.h"
#include "core/api/api_service.h"
#include "core/api/message_read_receipts.h"
#include "core/api/ordered_json_object.h"
#include "core/models/message_model.h"
#include "core/models/message_page_reader.h"
#include "core/models/model_json.h"
#include "core/services/auth_manager.h"
#include "core/utils/crypto/crypto_utils.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {
const auto kMessageApiTag = u"MessageApi"_s;

// The server pages history by the cursor alone: the page number never moves.
constexpr int kHistoryPage = 1;
constexpr int kHistoryPageSize = 20;
constexpr int kReadReceiptsPageSize = 50;

// One end of a read range: batchRead() sends two of these, as "from" and "to".
QJsonObject positionJson(const MessagePosition &position)
{
    return QJsonObject{{u"createdAt"_s, position.createdAt.toString()}, {u"objectId"_s, position.objectId}};
}
} // namespace

MessageApi::MessageApi(ApiService &api)
    : m_api(api)
{
}

MessageApi &MessageApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    // A local static, built on the first call and shared from then on. It follows the AuthManager
    // call, so that handler is ready before any request made through this object.
    static MessageApi api(ApiService::instance());
    return api;
}

// Without a cursor this asks for the newest page; for older ones the caller passes the position it
// has reached in lastCreatedAt and lastObjectId. The parameters are values because the coroutine's
// frame must own them while it is suspended.
QCoro::Task<QList<MessageModel>> MessageApi::getMessageHistory(QString conversationId, bool loadMore, QString toUserId,
                                                               std::optional<IsoDateTime> lastCreatedAt,
                                                               QString lastObjectId)
{
    OrderedJsonObject body{
        {u"conversationId"_s, conversationId},
        {u"toUserId"_s, toUserId},
        {u"page"_s, kHistoryPage},
        {u"pageSize"_s, kHistoryPageSize},
        {u"loadMore"_s, loadMore},
        // Null, not left out, for the newest page.
        {u"lastCreatedAt"_s, lastCreatedAt ? QJsonValue(lastCreatedAt->toString()) : QJsonValue(QJsonValue::Null)},
    };
    // Unlike lastCreatedAt, an unknown object ID is left out of the body altogether.
    if (!lastObjectId.isEmpty()) body.insert(u"lastObjectId"_s, lastObjectId);
    // Asks for the reply's data as text where available, which lets historyPage() skip building a
    // JSON tree for the whole page.
    const ApiReply::DataOrText reply =
        co_await ApiReply::postKeepingText(m_api, u"message/loadList"_s, std::move(body), u"获取失败"_s);
    co_return historyPage(reply, u"array"_s);
}

// Tries up to three ways: a reply without text is read from its parsed data; one with text goes to
// the page reader; and if that declines, the text is parsed in full and read like the first case.
// An empty page from the reader is a valid result and does not cause the second parse.
QList<MessageModel> MessageApi::historyPage(const ApiReply::DataOrText &reply, QStringView listKey)
{
    if (!reply.text) return ApiReply::modelList<MessageModel>(ApiReply::asObject(reply.data), listKey);
    // Read from the text at once; what the page reader does not take is
    // read the generic way, which accepts or refuses it as it always has.
    if (auto page = MessagePageReader::readPage(*reply.text, listKey)) return std::move(*page);
    return ApiReply::modelList<MessageModel>(ApiReply::asObject(CryptoUtils::responseValue(*reply.text)), listKey);
}

// Marks everything between two positions with one request instead of listing message IDs. Nothing
// is returned; a failure reaches the caller as an exception from the awaited post.
QCoro::Task<> MessageApi::batchRead(QString conversationId, MessagePosition from, MessagePosition to)
{
    OrderedJsonObject body{
        {u"conversationId"_s, conversationId},
        {u"mode"_s, u"range"_s},
        {u"from"_s, positionJson(from)},
        {u"to"_s, positionJson(to)},
    };
    co_await ApiReply::post(m_api, u"message/batchRead"_s, std::move(body), u"标记已读失败"_s);
}

QCoro::Task<> MessageApi::deleteMessages(QStringList messageIds, QString conversationId)
{
    OrderedJsonObject body{
        {u"messageIds"_s, QJsonArray::fromStringList(messageIds)},
        {u"conversationId"_s, conversationId},
    };
    co_await ApiReply::post(m_api, u"message/delete"_s, std::move(body), u"删除失败"_s);
}

QCoro::Task<> MessageApi::revokeMessage(QString messageId, QString conversationId)
{
    OrderedJsonObject body{{u"messageId"_s, messageId}, {u"conversationId"_s, conversationId}};
    co_await ApiReply::post(m_api, u"message/revoke"_s, std::move(body), u"撤回失败"_s);
}

// Fetches at most 50 entries per call, and the caller moves `offset` on itself: 0 for the first
// page, 50 for the second.
QCoro::Task<MessageReadReceipts> MessageApi::getReadReceipts(QString conversationId, QString messageId, int offset)
{
    OrderedJsonObject body{
        {u"conversationId"_s, conversationId},
        {u"messageId"_s, messageId},
        {u"limit"_s, kReadReceiptsPageSize},
        {u"offset"_s, offset},
    };
    const QJsonValue data =
        co_await ApiReply::post(m_api, u"message/readReceipts"_s, std::move(body), u"获取已读成员失败"_s);
    co_return MessageReadReceipts::fromJson(ApiReply::asObject(data));
}

QCoro::Task<std::optional<ActiveCallInfo>> MessageApi::getActiveCall(QString conversationId)
{
    OrderedJsonObject body{{u"conversationId"_s, conversationId}};
    const QJsonValue reply =
        co_await ApiReply::post(m_api, u"message/activeCall"_s, std::move(body), u"获取通话状态失败"_s);
    const QJsonObject data = ApiReply::asObject(reply);
    const JsonRecord record(data);
    const std::optional<QJsonObject> item = ModelJson::optionalObject(record, u"item");
    // A reply without an item means that no call is active, which is an ordinary result and not an
    // error.
    if (!item) co_return std::nullopt;
    co_return ActiveCallInfo::fromJson(*item);
}

// The bound goes out as a plain number, and the matching calls come back as ordinary messages
// under "items", not "array" as in history and search.
QCoro::Task<QList<MessageModel>> MessageApi::getPendingCalls(qint64 sinceMs)
{
    OrderedJsonObject body{{u"sinceMs"_s, sinceMs}};
    const QJsonValue reply =
        co_await ApiReply::post(m_api, u"message/pendingCalls"_s, std::move(body), u"获取未处理通话邀请失败"_s);
    const QJsonObject data = ApiReply::asObject(reply);
    co_return ApiReply::modelList<MessageModel>(data, u"items"_s);
}

// Each filter is sent only if the optional holds a value. A keyword that is present but empty is
// still sent, so pass nullopt to search without one.
QCoro::Task<QList<MessageModel>> MessageApi::searchMessages(QString conversationId, std::optional<QString> keyword,
                                                            std::optional<QString> type)
{
    // The server's query names are snake case, unlike its JSON keys.
    QUrlQuery query;
    query.addQueryItem(u"conversation_id"_s, conversationId);
    if (keyword) query.addQueryItem(u"keyword"_s, *keyword);
    if (type) query.addQueryItem(u"type"_s, *type);
    const QJsonValue reply = co_await ApiReply::get(m_api, u"message/search"_s, std::move(query), u"搜索失败"_s);
    co_return ApiReply::modelList<MessageModel>(ApiReply::asObject(reply), u"array"_s);
}

// Returns before the message is acknowledged and reports no outcome to its caller. Without an
// attached service the message is dropped with a warning and is not kept for later.
void MessageApi::sendMessage(const OutgoingMessage &message)
{
    if (!m_webSocket) {
        Logger::warning(u"sendMessage: no WebSocket attached, dropping %1"_s.arg(message.tempMessageId),
                        kMessageApiTag);
        return;
    }
    // The temporary ID travels with the message and also names it in the warning above. A message
    // that replies to nothing sends an explicit null.
    const QJsonObject data{
        {u"tempMessageId"_s, message.tempMessageId},
        {u"conversationId"_s, message.conversationId},
        {u"toUserId"_s, message.toUserId},
        {u"content"_s, message.content},
        {u"replyToMessageId"_s,
         message.replyToMessageId ? QJsonValue(*message.replyToMessageId) : QJsonValue(QJsonValue::Null)},
        // Mentions travel inside the content; a new message is never a recall.
        {u"atUserIds"_s, QJsonValue::Null},
        {u"isRevoke"_s, false},
    };
    // The sender's ID belongs to the outer frame, beside the type, and not to the message data.
    const QJsonObject frame{{u"type"_s, u"newMessage"_s}, {u"userId"_s, message.userId}, {u"data"_s, data}};
    // Not awaited: the transport queues the frame while it is down, and the
    // send ends with the server's acknowledgement or its time-out.
    QCoro::connect(m_webSocket->sendMessage(frame), m_webSocket.data(), [] {});
}

// Attaches the transport that sendMessage() uses. Passing null detaches it, and messages sent
// after that are dropped.
void MessageApi::setWebSocketService(WebSocketService *webSocket)
{
    m_webSocket = webSocket;
}
