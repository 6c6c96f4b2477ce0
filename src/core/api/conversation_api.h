#pragma once

#include "core/models/iso_date_time.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

class ApiService;
struct ConversationModel;

// The client of the server's "conversation/" area. Failing replies throw
// ApiError with the server's message or the call's default text; a reply whose
// data cannot be read throws ModelParseError; transport failures arrive as
// HttpError.
class ConversationApi
{
public:
    explicit ConversationApi(ApiService &api);

    // The process instance, over ApiService::instance().
    static ConversationApi &instance();

    // One page (at most 20) of the user's conversations, newest update first.
    // The bounds go out as ISO-8601 text, each only when given, to the
    // microsecond: they are conversations' own `updatedAt` values, and a bound
    // cut to the millisecond would let the server skip or repeat a record.
    // data.results, read with ConversationModel::fromJson; none gives an empty list.
    QCoro::Task<QList<ConversationModel>> getConversationList(std::optional<IsoDateTime> startTime = std::nullopt,
                                                              std::optional<IsoDateTime> endTime = std::nullopt);

    // A new group of the signed-in user and `members` (user ids), named
    // newGroupName(). The new conversation as the server made it (data, read
    // with ConversationModel::fromJson).
    QCoro::Task<ConversationModel> createGroupConversation(QStringList members);
    // Every group starts under this name; its members rename it later.
    static QString newGroupName();
    // Joins the group `conversationId` (its conversation-info id) through a QR
    // code that `sharedUserId` shared: {"conversationId", "sharedUserId"}.
    // data is the user's conversation of the group; none when the reply
    // carries none.
    QCoro::Task<std::optional<ConversationModel>> joinByQrCode(QString conversationId, QString sharedUserId);

private:
    ApiService &m_api;
};
