#pragma once

#include "core/models/iso_date_time.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

class ConversationApi;
struct ConversationModel;

// The chat store's conversation calls and the order the conversation list is
// shown in. The calls never fail outward: errors are logged and give an
// empty result.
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

private:
    ConversationApi &m_api;
};
