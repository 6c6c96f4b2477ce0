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
#include <variant>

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
//
// A record every user shares (added without an owner) is, for each user, their
// own record; it makes them a member of a group only where the info lists them.
class FakeChatModel
{
public:
    // One member who has read a message.
    struct Reader
    {
        QString userId;
        // None: the reply carries no "readAt".
        std::optional<IsoDateTime> readAt;
        // Stands in for the account's nickname when given.
        std::optional<QString> nickname;
    };
    enum class Revoke { revoked, unknownMessage, notSender };
    // Why the server refuses a change: the reply's code and message.
    struct Refusal
    {
        int code = 0;
        QString message;

        bool operator==(const Refusal &) const = default;
    };
    // What a change came to: none when it was made.
    using Change = std::optional<Refusal>;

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
    // Makes `userId` a member of the group `infoId` through its QR code and
    // answers their record: one who reads a record of it and has not left is
    // answered that record as it is; one who left is listed again and their
    // record is back to "normal"; anyone else is listed and gets a record of
    // their own. Refused: 404 "群聊不存在" for an unknown group, 403
    // "群聊已解散" for a dismissed one, 403 "该群不允许扫码进群" when its
    // "allowQrCodeJoin" is false.
    std::variant<QJsonObject, Refusal> joinGroup(const QString &userId, const QString &infoId);

    // Changes `userId` asks of a conversation they name by either id. None
    // when done, else what refuses it: 404 "会话不存在" when the user has no
    // record of it or its info is unknown; 403 "群聊已解散" for any change of
    // a dismissed conversation but removeRecord and clearHistory.
    //
    // Group operations need the user among the info's "members" besides
    // (403 "不是群成员"), and bump "updatedAt" of the info and of every
    // record of the conversation, so that an incremental "conversation/list"
    // hands them out again. The leader is the info's "leader", or its
    // "userId" for an info without one; "admins" lists the administrators.

    // Lists `memberIds` not yet listed and gives each a record of their own
    // (one who left gets theirs back in status "normal"; one who reads a
    // record every user shares keeps reading that). Any member may invite.
    Change invite(const QString &userId, const QString &id, const QStringList &memberIds);
    // Takes `memberIds` out of "members" and "admins" and sets their own
    // records to status "leave" (kept, for the history); ids that are not
    // members are passed over. The user's own id leaves the group, which the
    // leader may not (403 "群主不能退出群聊"); the leader removes anyone else,
    // an administrator those who are neither leader nor administrator, nobody
    // else anyone (403 "无权限"). All or nothing.
    Change removeMembers(const QString &userId, const QString &id, const QStringList &memberIds);
    // The members' accounts (userJson) in the order of "members"; dismissed
    // groups answer too.
    std::variant<QList<QJsonObject>, Refusal> groupMembers(const QString &userId, const QString &id) const;
    // Writes `settings` over the shared info. "notice", "allowQrCodeJoin" and
    // "onlyAdminCanRename" are the leader's and administrators' to change, and
    // so is "name" while "onlyAdminCanRename" is true (403 "无权限").
    Change updateInfo(const QString &userId, const QString &id, const QJsonObject &settings);
    // The leader adds `adminId` to "admins" or takes it out (403 "无权限" for
    // anyone else); it must be a member other than the leader (400 "参数错误").
    Change setAdmin(const QString &userId, const QString &id, const QString &adminId, bool admin);
    // The leader (403 "无权限" for anyone else) hands the group to another
    // member (400 "参数错误" for anyone else): "leader" and "userId" become
    // `leader`, who leaves "admins".
    Change transferOwner(const QString &userId, const QString &id, const QString &leader);
    // The leader sets the info's "status" to "dismissed".
    Change dismiss(const QString &userId, const QString &id);

    // The user's own record: only it changes, and only its "updatedAt" moves.

    // Writes `settings` over the user's record.
    Change updateRecord(const QString &userId, const QString &id, const QJsonObject &settings);
    // Removes the user's record; others keep theirs.
    Change removeRecord(const QString &userId, const QString &id);
    // Sets "deleteAt" of the user's record to now and hides from the user
    // every message of the conversation stored so far.
    Change clearHistory(const QString &userId, const QString &id);

    // The records `userId` reads, in the order stored, each with its info, the
    // newest message the user still sees as info.lastMessage, and the peer's
    // account as "toUser" for a one-to-one conversation.
    QList<QJsonObject> conversationsOf(const QString &userId) const;
    // The user's record whose own id or info id is `id`.
    std::optional<QJsonObject> conversationOf(const QString &userId, const QString &id) const;
    // The shared conversation `infoId`, as stored.
    std::optional<QJsonObject> info(const QString &infoId) const;
    // Its "members", in order; none for an unknown info.
    QStringList memberIds(const QString &infoId) const;

    // Messages.

    // Stores `message` in its "conversationId"; one without "objectId" gets
    // "m_<n>", one without "createdAt" the clock's time. The message as stored.
    // Seeds history: nobody's unread count moves.
    QJsonObject addMessage(QJsonObject message);
    // Stores `message` as addMessage does, as one its "userId" sends now: it
    // counts unread for everyone else who keeps a record of the conversation,
    // not for the sender. A user's own record counts it while the info lists
    // them among "members" (or lists no members); a record every user shares
    // counts it for each user but the sender.
    QJsonObject addSentMessage(const QJsonObject &message);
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
    // Names the conversation's shared info without touching its times (seeding).
    void setInfoName(const QString &conversationInfoId, const QString &name);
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
    // Adds readers of a stored message after those it has (their count adds to its "readCount").
    void addReaders(const QString &conversationId, const QString &messageId, const QList<Reader> &readers);

    // Marks the messages of others from `from` to `to` (both included, by
    // time then id) read by `userId` and takes them off the unread count of
    // the user's record (never below 0; of a record every user shares, only
    // as this user reads it); the messages newly read, each with its "readCount".
    QList<QJsonObject> markRead(const QString &userId, const QString &conversationId, const IsoDateTime &fromTime,
                                const QString &fromId, const IsoDateTime &toTime, const QString &toId);
    // Hides the messages from `userId`; unknown ids are passed over. The ids
    // of the stored messages among them, in the order given.
    QStringList deleteFor(const QString &userId, const QString &conversationId, const QStringList &messageIds);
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

    // The account of `userId` in the form the server lists users, or
    // {"objectId", "nickname": "", "avatar": ""} for an id the accounts do not know.
    QJsonObject userJson(const QString &userId) const;

private:
    struct Record
    {
        QString ownerId; // empty: every user's
        QString infoId;
        QJsonObject json; // without "info"
        // A record every user shares counts unread per user: its stored
        // "unreadCount", plus the messages sent since, plus this user's
        // offset (less their own messages and what they read since).
        int unreadSent = 0;
        QHash<QString, int> unreadOffsets;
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
    // Only a record that `userId` owns, not one every user shares.
    Record *ownRecordOf(const QString &userId, const QString &infoId);
    // The info id of the group `id` when `userId` may act in it as a member;
    // `change`: the group must not be dismissed either.
    std::variant<QString, Refusal> memberGroup(const QString &userId, const QString &id, bool change) const;
    // The user's record of `id` when they may change it.
    std::variant<Record *, Refusal> changeableRecord(const QString &userId, const QString &id, bool evenDismissed);
    // Lists `userId` in the info of `infoId` and brings `record` back to
    // "normal"; without one, a record of their own unless they read a shared one.
    void admit(const QString &userId, const QString &infoId, Record *record);
    // "updatedAt" of the info and of every record of the conversation to now.
    void touchConversation(const QString &infoId);
    QJsonObject composed(const Record &record, const QString &userId) const;
    // The record's unread count as `userId` reads it.
    static int unreadOf(const Record &record, const QString &userId);
    // Raises the unread count of the records of `infoId` that count a message of `senderId`.
    void countUnread(const QString &infoId, const QString &senderId);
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
