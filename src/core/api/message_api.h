#pragma once

#include "core/api/api_reply.h"
#include "core/models/iso_date_time.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class ApiService;
class WebSocketService;
struct ActiveCallInfo;
struct MessageModel;
struct MessageReadReceipts;

// A chat message as it goes out in a "newMessage" frame.
struct OutgoingMessage
{
    QString tempMessageId; // the id the sender chose until the server acknowledges it
    QString conversationId;
    QString toUserId; // the receiver of a one-to-one message; empty otherwise
    // The content as the server stores it: local-only keys already taken out,
    // mentions inside it.
    QJsonObject content;
    QString userId; // the sender
    std::optional<QString> replyToMessageId;
};

// One end of a range of messages: a message's time and id.
struct MessagePosition
{
    IsoDateTime createdAt;
    QString objectId;
};

// The client of the server's "message/" area and the writer of the
// "newMessage" frame. Failing replies throw ApiError with the server's
// message or the call's default text (code 401 first starts the handling of
// an expired session); a reply whose data cannot be read throws
// ModelParseError; transport failures arrive as HttpError.
class MessageApi
{
public:
    explicit MessageApi(ApiService &api);

    // The process instance, over ApiService::instance().
    static MessageApi &instance();

    // One page (20) of a conversation's history, newest first: the newest
    // page without a cursor, else the page before the cursor, which is the
    // oldest loaded message's time and, when known, its id.
    QCoro::Task<QList<MessageModel>> getMessageHistory(QString conversationId, bool loadMore, QString toUserId,
                                                       std::optional<IsoDateTime> lastCreatedAt = std::nullopt,
                                                       QString lastObjectId = {});
    // Marks the user's messages from `from` to `to` read.
    QCoro::Task<> batchRead(QString conversationId, MessagePosition from, MessagePosition to);
    QCoro::Task<> deleteMessages(QStringList messageIds, QString conversationId);
    QCoro::Task<> revokeMessage(QString messageId, QString conversationId);
    // The readers of a message after the first `offset`, at most 50.
    QCoro::Task<MessageReadReceipts> getReadReceipts(QString conversationId, QString messageId, int offset);
    // The call going on in the conversation; none when there is none.
    QCoro::Task<std::optional<ActiveCallInfo>> getActiveCall(QString conversationId);
    // The call messages the server holds for the user that are newer than
    // `sinceMs` (epoch milliseconds): data.items, read with
    // MessageModel::fromJson; none gives an empty list.
    QCoro::Task<QList<MessageModel>> getPendingCalls(qint64 sinceMs);
    // The conversation's messages that match; a filter not given is not sent.
    QCoro::Task<QList<MessageModel>> searchMessages(QString conversationId,
                                                    std::optional<QString> keyword = std::nullopt,
                                                    std::optional<QString> type = std::nullopt);

    // Hands the message to the WebSocket as a "newMessage" frame without
    // waiting; the acknowledgement comes back as a frame of its own. Until a
    // WebSocket service is attached, the frame is dropped (and logged).
    void sendMessage(const OutgoingMessage &message);
    // The transport sendMessage writes to; null detaches it.
    void setWebSocketService(WebSocketService *webSocket);

    // The messages of a history reply's data, under `listKey`.
    static QList<MessageModel> historyPage(const ApiReply::DataOrText &reply, QStringView listKey);

private:
    ApiService &m_api;
    QPointer<WebSocketService> m_webSocket;
};
