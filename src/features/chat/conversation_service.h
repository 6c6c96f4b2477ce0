#pragma once

#include "core/models/iso_date_time.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

class ConversationApi;
struct ConversationModel;
struct UserModel;

// The chat store's conversation calls and the order the conversation list is
// shown in. Every failure is logged. The loads and setting updates never fail
// outward: they give an empty result or false. Changes to a group's members,
// its administration, joining by QR code, deleting and clearing pass the
// failure on (ApiError with the server's text or the call's own), so that
// the screens can show it.
class ConversationService
{
public:
    // An incremental load stops after this many pages even when they come
    // full: conversations sharing one update time must not page forever.
    static constexpr int kMaxConversationPages = 500;
    // A page this full may have older ones behind it.
    static constexpr qsizetype kFullPage = 20;

    explicit ConversationService(ConversationApi &api);

    // Without a time: the newest page. With one: every conversation updated
    // since then, page after page (each page asks for the ones older than the
    // last of the page before), concatenated in order.
    QCoro::Task<QList<ConversationModel>> loadConversations(std::optional<IsoDateTime> time);
    // The same, or none when a request failed (logged): an empty result
    // then means that nothing changed.
    QCoro::Task<std::optional<QList<ConversationModel>>> tryLoadConversations(std::optional<IsoDateTime> time);
    // The page of conversations updated before `time`.
    QCoro::Task<QList<ConversationModel>> loadMoreConversations(IsoDateTime time);
    // One conversation by either of its ids; none when the server has none or fails.
    QCoro::Task<std::optional<ConversationModel>> getConversationDetail(QString conversationId);

    // Sorts `conversations` in place and returns it: pinned ones first, then
    // by activity (the last message's time, else the record's updatedAt),
    // latest first, then by objectId ascending.
    static QList<ConversationModel> &sortConversations(QList<ConversationModel> &conversations);
    // The values of `conversations` in that order.
    static QList<ConversationModel> sortedConversations(const QHash<QString, ConversationModel> &conversations);

    // A new group with the signed-in user and `memberIds`; none when the
    // server refuses or cannot be reached.
    QCoro::Task<std::optional<ConversationModel>> createGroupConversation(QStringList memberIds);
    // Adds `members` (user ids) to the group `conversationId` (its conversation-info id).
    QCoro::Task<> join(QString conversationId, QStringList members);
    // Takes `members` out of the group; the user's own id leaves it.
    QCoro::Task<> leave(QString conversationId, QStringList members);
    // The group's members; none when the request failed, which tells it
    // apart from a group the server lists nobody in.
    QCoro::Task<std::optional<QList<UserModel>>> getMembers(QString conversationId);
    // The user's own settings of a conversation, by its record id; false on any failure.
    QCoro::Task<bool> updateConversationSetting(QString conversationId, QJsonObject settings);
    // A group's shared settings; false on any failure.
    QCoro::Task<bool> updateConversationInfoSetting(QString conversationId, QJsonObject settings);
    QCoro::Task<> addGroupAdmin(QString adminId, QString conversationId);
    QCoro::Task<> removeGroupAdmin(QString adminId, QString conversationId);
    QCoro::Task<> transferGroupOwner(QString conversationId, QString leader);
    QCoro::Task<> dismissGroup(QString conversationId);
    // The user's conversation of the group joined; none when the reply carries none.
    QCoro::Task<std::optional<ConversationModel>> joinGroupByQrCode(QString conversationId, QString sharedUserId);
    // By the record id.
    QCoro::Task<> deleteConversation(QString conversationId);
    QCoro::Task<> clearConversation(QString conversationId);

    // The group setting that publishes `text` as the group's notice: a new
    // notice id (a random UUID) on every save, so that members who marked
    // the earlier notice read see it again, even when the text is unchanged.
    static QJsonObject noticeSetting(const QString &text);

private:
    ConversationApi &m_api;
};
