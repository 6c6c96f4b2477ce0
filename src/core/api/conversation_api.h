#pragma once

#include "core/models/iso_date_time.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

class ApiService;
struct ConversationModel;
struct UserModel;

// The client of the server's "conversation/" area. Failing replies throw
// ApiError with the server's message or the call's default text (code 401
// first starts the handling of an expired session); a reply whose data cannot
// be read throws ModelParseError; transport failures arrive as HttpError.
//
// Conversation ids: the group calls take the conversation-info id; the
// user's own settings, deletion and clearing take the user's record id.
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
    // The user's record of one conversation, found by either of its ids;
    // none when the reply carries none.
    QCoro::Task<std::optional<ConversationModel>> getConversationDetail(QString conversationId);

    // A new group of the signed-in user and `members` (user ids), named
    // newGroupName(). The new conversation as the server made it (data, read
    // with ConversationModel::fromJson).
    QCoro::Task<ConversationModel> createGroupConversation(QStringList members);
    // Every group starts under this name; its members rename it later.
    static QString newGroupName();
    // Adds `members` (user ids) to the group.
    QCoro::Task<> join(QString conversationId, QStringList members);
    // Takes `members` out of the group; the user's own id leaves it.
    QCoro::Task<> leave(QString conversationId, QStringList members);
    // The group's members: data as a list of users; data of any other shape
    // gives an empty list.
    QCoro::Task<QList<UserModel>> getMembers(QString conversationId);
    // The user's own settings of a conversation (pin, mute, remark...):
    // "conversationId" and every entry of `settings`. True on success.
    QCoro::Task<bool> updateConversationSetting(QString conversationId, QJsonObject settings);
    // The group's shared settings (name, notice, switches), as above.
    QCoro::Task<bool> updateConversationInfoSetting(QString conversationId, QJsonObject settings);
    QCoro::Task<> addGroupAdmin(QString adminId, QString conversationId);
    QCoro::Task<> removeGroupAdmin(QString adminId, QString conversationId);
    // Hands the group to `leader` (a user id).
    QCoro::Task<> transferGroupOwner(QString conversationId, QString leader);
    QCoro::Task<> dismissGroup(QString conversationId);
    // Joins the group `conversationId` (its conversation-info id) through a QR
    // code that `sharedUserId` shared: {"conversationId", "sharedUserId"}.
    // data is the user's conversation of the group; none when the reply
    // carries none.
    QCoro::Task<std::optional<ConversationModel>> joinByQrCode(QString conversationId, QString sharedUserId);
    // The user's record of a conversation (`conversationId` is its objectId)
    // goes away, or keeps only the messages to come.
    QCoro::Task<> deleteConversation(QString conversationId);
    QCoro::Task<> clearConversation(QString conversationId);

private:
    ApiService &m_api;
};
