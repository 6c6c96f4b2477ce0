#pragma once

#include "core/models/iso_date_time.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class FakeUserRoutes;

// The fake server's chat data, without HTTP: shared conversation infos
// (leader, admins, members, notice, switches, status), each user's own
// records of them, the messages of each conversation with server ids, times,
// readers and per-user deletions, the call messages waiting for their
// receivers, calls going on, and filed reports. Names and avatars come from
// the accounts of FakeUserRoutes when it is given. FakeChatRoutes answers the
// chat paths from it.
//
// Conversation ids: a record's "objectId" is the user's own id of it; its
// info's "objectId" is the id messages carry. Lookups by a user accept either.
class FakeChatModel
{
public:
    // One member who has read a message.
    struct Reader
    {
        QString userId;
        IsoDateTime readAt;
    };
    enum class Revoke { revoked, unknownMessage, notSender };

    explicit FakeChatModel(const FakeUserRoutes *accounts = nullptr);

    // A user's own record of a conversation of `type`, created and updated at
    // `time` (ISO-8601), with nothing unread, without its info.
    static QJsonObject userRecord(const QString &objectId, const QString &userId, const QString &type,
                                  const QString &time);

    // Conversations.

    // Stores a user's record with its "info" inside: the info becomes the
    // shared conversation (replacing one of the same id), the rest the record
    // of `ownerId` (replacing one of the same "objectId"). Without an owner
    // the record is the one every user reads as their own, for tests that
    // look at one user only.
    void addConversation(const QJsonObject &record, const QString &ownerId = {});
    // A new group of `creator` and `members`, with a record for each member;
    // the creator's record as that user reads it. Its records are
    // "c_group_<n>" (the creator's) and "c_group_<n>_<member>", its info "g_<n>".
    QJsonObject createGroup(const QString &creator, const QStringList &members, const QString &name);
    // Makes `userId` a member of the group `infoId` and gives them a record of
    // it unless they have one; their record, or none for an unknown group.
    std::optional<QJsonObject> joinGroup(const QString &userId, const QString &infoId);

    // The records `userId` reads, in the order stored, each with its info, the
    // newest message the user still sees as info.lastMessage, and the peer's
    // account as "toUser" for a one-to-one conversation.
    QList<QJsonObject> conversationsOf(const QString &userId) const;
    // The user's record whose own id or info id is `id`.
    std::optional<QJsonObject> conversationOf(const QString &userId, const QString &id) const;
    // The shared conversation `infoId`, as stored.
    std::optional<QJsonObject> info(const QString &infoId) const;

    // Messages.

    // Stores `message` in its "conversationId"; one without "objectId" gets
    // "m_<n>", one without "createdAt" the clock's time. The message as stored.
    QJsonObject addMessage(QJsonObject message);
    // A text message of `userId`, stored as addMessage does.
    QJsonObject addTextMessage(const QString &conversationId, const QString &userId, const QString &text,
                               std::optional<IsoDateTime> createdAt = std::nullopt);
    // A group conversation `conversationInfoId` of `memberUserIds` (each with
    // a record "c_<info id>_<member>", the first member its leader) holding
    // `count` text messages: message i (1 to count) is
    // generatedMessageId(info id, i), sent at generatedMessageTime(i) by
    // member (i - 1) modulo their number, with the text "Message i". The
    // records were updated at the newest message's time.
    void addGeneratedConversation(const QString &conversationInfoId, const QStringList &memberUserIds, int count);
    // One second apart, from 2026-01-01T00:00:00Z on.
    static IsoDateTime generatedMessageTime(int index);
    static QString generatedMessageId(const QString &conversationInfoId, int index);

    // The conversation's messages `userId` still sees, newest first (equal
    // times: the larger id first), each with its "readCount".
    QList<QJsonObject> messagesOf(const QString &userId, const QString &conversationId) const;
    // The first `pageSize` of them, or of those before the cursor (an earlier
    // time, or the cursor's time and a smaller id) when `before` is given.
    QList<QJsonObject> messagePage(const QString &userId, const QString &conversationId,
                                   const std::optional<std::pair<IsoDateTime, QString>> &before, int pageSize) const;
    std::optional<QJsonObject> message(const QString &conversationId, const QString &messageId) const;
    // In the order they read it.
    QList<Reader> readers(const QString &conversationId, const QString &messageId) const;

    // Marks the messages of others from `from` to `to` (both included, by
    // time then id) read by `userId` and takes them off the unread count of
    // the user's record; the messages newly read, each with its "readCount".
    QList<QJsonObject> markRead(const QString &userId, const QString &conversationId, const IsoDateTime &fromTime,
                                const QString &fromId, const IsoDateTime &toTime, const QString &toId);
    // Hides the messages from `userId`; unknown ids are passed over.
    void deleteFor(const QString &userId, const QString &conversationId, const QStringList &messageIds);
    // Recalls the sender's own message: a system message "撤回了一条消息" in
    // its place, a text kept as "originalContent".
    Revoke revoke(const QString &userId, const QString &conversationId, const QString &messageId);

    // Calls.

    // A call message waiting for its receiver ("message/pendingCalls").
    void addPendingCall(const QJsonObject &message) { m_pendingCalls.append(message); }
    // Those newer than `sinceMs`, in the order added.
    QList<QJsonObject> pendingCallsSince(qint64 sinceMs) const;
    // The call going on in a conversation; an empty item ends it.
    void setActiveCall(const QString &conversationId, const QJsonObject &item);
    std::optional<QJsonObject> activeCall(const QString &conversationId) const;

    // Reports.

    // Files a report of `userId`; its new id "r_<n>".
    QString addReport(const QString &userId, const QJsonObject &report);
    // Every report filed, with its "objectId" and the reporter's "userId" added.
    const QList<QJsonObject> &reports() const { return m_reports; }

    // The account of `userId` in the form the server lists users, or {"objectId"}.
    QJsonObject userJson(const QString &userId) const;

private:
    struct Record
    {
        QString ownerId; // empty: every user's
        QString infoId;
        QJsonObject json; // without "info"
    };
    struct StoredMessage
    {
        QJsonObject json;
        // Its place in the conversation, read from the JSON once.
        IsoDateTime createdAt;
        QString objectId;
        QList<Reader> readers;
        QSet<QString> deletedFor;
    };

    Record *recordOf(const QString &userId, const QString &id);
    const Record *recordOf(const QString &userId, const QString &id) const;
    QJsonObject composed(const Record &record, const QString &userId) const;
    StoredMessage *storedMessage(const QString &conversationId, const QString &messageId);
    static QJsonObject withReadCount(const StoredMessage &stored);
    void storeRecord(Record record);
    void storeMessage(const QJsonObject &message);
    const StoredMessage *newestVisible(const QString &userId, const QString &conversationId) const;

    const FakeUserRoutes *m_accounts;
    QHash<QString, QJsonObject> m_infos;
    QList<Record> m_records;
    // By conversation-info id, oldest first (by time, then id): pages are
    // cut without sorting, as conversations run to thousands of messages.
    QHash<QString, QList<StoredMessage>> m_messages;
    QList<QJsonObject> m_pendingCalls;
    QHash<QString, QJsonObject> m_activeCalls;
    QList<QJsonObject> m_reports;
    int m_messagesAdded = 0;
    int m_groupsCreated = 0;
};
