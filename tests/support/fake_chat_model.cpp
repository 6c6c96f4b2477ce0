#include "fake_chat_model.h"

#include "core/utils/clock.h"
#include "fake_user_routes.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const auto kChatRecallText = u"撤回了一条消息"_s;

// What the server tells a user it refuses to change.
const auto kChatUnknownConversationText = u"会话不存在"_s;
const auto kChatUnknownGroupText = u"群聊不存在"_s;
const auto kChatNotMemberText = u"不是群成员"_s;
const auto kChatDismissedGroupText = u"群聊已解散"_s;
const auto kChatNoPermissionText = u"无权限"_s;
const auto kChatLeaderStaysText = u"群主不能退出群聊"_s;
const auto kChatNoQrJoinText = u"该群不允许扫码进群"_s;
const auto kChatBadRequestText = u"参数错误"_s;

IsoDateTime chatClockTime()
{
    return IsoDateTime::fromDateTime(now());
}

// A message's place in its conversation: its time, then its id.
struct ChatMessageKey
{
    IsoDateTime createdAt;
    QString objectId;

    explicit ChatMessageKey(const QJsonObject &message)
        : createdAt(IsoDateTime::parse(message.value("createdAt"_L1).toString()).value_or(IsoDateTime()))
        , objectId(message.value("objectId"_L1).toString())
    {
    }
    ChatMessageKey(IsoDateTime time, QString id)
        : createdAt(time)
        , objectId(std::move(id))
    {
    }
    bool operator<(const ChatMessageKey &other) const
    {
        if (createdAt != other.createdAt) return createdAt < other.createdAt;
        return objectId < other.objectId;
    }
};

// A new group's shared conversation: `leader` leads `members`, anyone may join by QR code.
QJsonObject chatGroupInfo(const QString &infoId, const QString &name, const QString &leader, const QJsonArray &members,
                          const QString &createdAt, const QString &updatedAt)
{
    return QJsonObject{
        {u"objectId"_s, infoId},
        {u"type"_s, u"group"_s},
        {u"status"_s, u"normal"_s},
        {u"name"_s, name},
        {u"userId"_s, leader},
        {u"leader"_s, leader},
        {u"admins"_s, QJsonArray()},
        {u"members"_s, members},
        {u"allowQrCodeJoin"_s, true},
        {u"needAdminApproval"_s, false},
        {u"onlyAdminCanRename"_s, false},
        {u"createdAt"_s, createdAt},
        {u"updatedAt"_s, updatedAt},
    };
}

QJsonArray withChatMember(QJsonArray list, const QString &id)
{
    if (!list.contains(id)) list.append(id);
    return list;
}

QJsonArray withoutChatMember(QJsonArray list, const QString &id)
{
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list.at(i).toString() == id) list.removeAt(i);
    return list;
}

bool listsChatUser(const QJsonObject &info, QLatin1StringView key, const QString &userId)
{
    return info.value(key).toArray().contains(userId);
}

// Infos written before groups had a "leader" name their owner under "userId".
QString chatLeaderOf(const QJsonObject &info)
{
    const QString leader = info.value("leader"_L1).toString();
    return leader.isEmpty() ? info.value("userId"_L1).toString() : leader;
}

bool isChatDismissed(const QJsonObject &info)
{
    return info.value("status"_L1).toString() == "dismissed"_L1;
}

bool leadsOrAdministers(const QJsonObject &info, const QString &userId)
{
    return chatLeaderOf(info) == userId || listsChatUser(info, "admins"_L1, userId);
}

FakeChatModel::Refusal chatRefusal(int code, const QString &message)
{
    return FakeChatModel::Refusal{.code = code, .message = message};
}
} // namespace

FakeChatModel::FakeChatModel(const FakeUserRoutes *accounts)
    : m_accounts(accounts)
{
}

QJsonObject FakeChatModel::userRecord(const QString &objectId, const QString &userId, const QString &type,
                                      const QString &time)
{
    return QJsonObject{{u"objectId"_s, objectId}, {u"createdAt"_s, time},     {u"updatedAt"_s, time}, {u"type"_s, type},
                       {u"userId"_s, userId},     {u"status"_s, u"normal"_s}, {u"unreadCount"_s, 0}};
}

void FakeChatModel::addConversation(const QJsonObject &record, const QString &ownerId)
{
    QJsonObject json = record;
    const QJsonObject info = json.take(u"info"_s).toObject();
    const QString infoId = info.value("objectId"_L1).toString();
    if (!info.isEmpty()) m_infos.insert(infoId, info);
    storeRecord({.ownerId = ownerId, .infoId = infoId, .json = json});
}

void FakeChatModel::storeRecord(Record record)
{
    const QString id = record.json.value("objectId"_L1).toString();
    const auto same = std::find_if(m_records.begin(), m_records.end(), [&](const Record &stored) {
        return stored.ownerId == record.ownerId && stored.json.value("objectId"_L1).toString() == id;
    });
    if (same != m_records.end())
        *same = std::move(record);
    else
        m_records.append(std::move(record));
}

QJsonObject FakeChatModel::createGroup(const QString &creator, const QStringList &members, const QString &name)
{
    ++m_groupsCreated;
    const QString number = QString::number(m_groupsCreated);
    const QString infoId = u"g_"_s + number;
    const QString time = chatClockTime().toString();
    QJsonArray everyone{creator};
    for (const QString &member : members)
        everyone = withChatMember(everyone, member);
    m_infos.insert(infoId, chatGroupInfo(infoId, name, creator, everyone, time, time));
    for (const QJsonValue &member : everyone) {
        const QString userId = member.toString();
        const QString recordId = userId == creator ? u"c_group_"_s + number : u"c_group_%1_%2"_s.arg(number, userId);
        storeRecord({.ownerId = userId, .infoId = infoId, .json = userRecord(recordId, userId, u"group"_s, time)});
    }
    return *conversationOf(creator, infoId);
}

std::variant<QJsonObject, FakeChatModel::Refusal> FakeChatModel::joinGroup(const QString &userId, const QString &infoId)
{
    const auto found = m_infos.constFind(infoId);
    if (found == m_infos.cend()) return chatRefusal(404, kChatUnknownGroupText);
    Record *record = recordOf(userId, infoId);
    if (record && record->json.value("status"_L1).toString() != "leave"_L1) return composed(*record, userId);
    if (isChatDismissed(*found)) return chatRefusal(403, kChatDismissedGroupText);
    if (found->value("allowQrCodeJoin"_L1) == QJsonValue(false)) return chatRefusal(403, kChatNoQrJoinText);
    admit(userId, infoId, record);
    touchConversation(infoId);
    return *conversationOf(userId, infoId);
}

void FakeChatModel::admit(const QString &userId, const QString &infoId, Record *record)
{
    const auto info = m_infos.find(infoId);
    info->insert(u"members"_s, withChatMember(info->value("members"_L1).toArray(), userId));
    if (record) {
        record->json.insert(u"status"_s, u"normal"_s);
        return;
    }
    if (recordOf(userId, infoId)) return;
    storeRecord({.ownerId = userId,
                 .infoId = infoId,
                 .json = userRecord(u"c_%1_%2"_s.arg(infoId, userId), userId, info->value("type"_L1).toString(),
                                    chatClockTime().toString())});
}

void FakeChatModel::touchConversation(const QString &infoId)
{
    const QString time = chatClockTime().toString();
    if (const auto info = m_infos.find(infoId); info != m_infos.end()) info->insert(u"updatedAt"_s, time);
    for (Record &record : m_records)
        if (record.infoId == infoId) record.json.insert(u"updatedAt"_s, time);
}

std::variant<QString, FakeChatModel::Refusal> FakeChatModel::memberGroup(const QString &userId, const QString &id,
                                                                         bool change) const
{
    const Record *record = recordOf(userId, id);
    const auto info = record ? m_infos.constFind(record->infoId) : m_infos.cend();
    if (info == m_infos.cend()) return chatRefusal(404, kChatUnknownConversationText);
    if (!listsChatUser(*info, "members"_L1, userId)) return chatRefusal(403, kChatNotMemberText);
    if (change && isChatDismissed(*info)) return chatRefusal(403, kChatDismissedGroupText);
    return record->infoId;
}

std::variant<FakeChatModel::Record *, FakeChatModel::Refusal>
FakeChatModel::changeableRecord(const QString &userId, const QString &id, bool evenDismissed)
{
    Record *record = recordOf(userId, id);
    if (!record) return chatRefusal(404, kChatUnknownConversationText);
    if (!evenDismissed && isChatDismissed(m_infos.value(record->infoId)))
        return chatRefusal(403, kChatDismissedGroupText);
    return record;
}

FakeChatModel::Change FakeChatModel::invite(const QString &userId, const QString &id, const QStringList &memberIds)
{
    const auto group = memberGroup(userId, id, true);
    if (const auto *refused = std::get_if<Refusal>(&group)) return *refused;
    const QString infoId = std::get<QString>(group);
    for (const QString &memberId : memberIds) {
        if (listsChatUser(m_infos.value(infoId), "members"_L1, memberId)) continue;
        admit(memberId, infoId, ownRecordOf(memberId, infoId));
    }
    touchConversation(infoId);
    return std::nullopt;
}

FakeChatModel::Change FakeChatModel::removeMembers(const QString &userId, const QString &id,
                                                   const QStringList &memberIds)
{
    const auto group = memberGroup(userId, id, true);
    if (const auto *refused = std::get_if<Refusal>(&group)) return *refused;
    const QString infoId = std::get<QString>(group);
    QJsonObject &info = m_infos[infoId];
    const QString leader = chatLeaderOf(info);
    const bool admin = listsChatUser(info, "admins"_L1, userId);

    QStringList removed;
    for (const QString &memberId : memberIds) {
        if (!listsChatUser(info, "members"_L1, memberId) || removed.contains(memberId)) continue;
        if (memberId == userId) {
            if (userId == leader) return chatRefusal(403, kChatLeaderStaysText);
        } else if (userId != leader && !(admin && memberId != leader && !listsChatUser(info, "admins"_L1, memberId))) {
            return chatRefusal(403, kChatNoPermissionText);
        }
        removed.append(memberId);
    }
    for (const QString &memberId : std::as_const(removed)) {
        info.insert(u"members"_s, withoutChatMember(info.value("members"_L1).toArray(), memberId));
        info.insert(u"admins"_s, withoutChatMember(info.value("admins"_L1).toArray(), memberId));
        // A shared record is the remover's view too: only one who leaves changes it.
        if (Record *record = memberId == userId ? recordOf(userId, infoId) : ownRecordOf(memberId, infoId))
            record->json.insert(u"status"_s, u"leave"_s);
    }
    touchConversation(infoId);
    return std::nullopt;
}

std::variant<QList<QJsonObject>, FakeChatModel::Refusal> FakeChatModel::groupMembers(const QString &userId,
                                                                                     const QString &id) const
{
    const auto group = memberGroup(userId, id, false);
    if (const auto *refused = std::get_if<Refusal>(&group)) return *refused;
    QList<QJsonObject> users;
    for (const QJsonValue &member : m_infos.value(std::get<QString>(group)).value("members"_L1).toArray())
        users.append(userJson(member.toString()));
    return users;
}

FakeChatModel::Change FakeChatModel::updateInfo(const QString &userId, const QString &id, const QJsonObject &settings)
{
    const auto group = memberGroup(userId, id, true);
    if (const auto *refused = std::get_if<Refusal>(&group)) return *refused;
    const QString infoId = std::get<QString>(group);
    QJsonObject &info = m_infos[infoId];
    if (!leadsOrAdministers(info, userId)) {
        for (const auto key : {"notice"_L1, "allowQrCodeJoin"_L1, "onlyAdminCanRename"_L1})
            if (settings.contains(key)) return chatRefusal(403, kChatNoPermissionText);
        if (settings.contains("name"_L1) && info.value("onlyAdminCanRename"_L1).toBool())
            return chatRefusal(403, kChatNoPermissionText);
    }
    for (auto entry = settings.begin(); entry != settings.end(); ++entry)
        info.insert(entry.key(), entry.value());
    touchConversation(infoId);
    return std::nullopt;
}

FakeChatModel::Change FakeChatModel::setAdmin(const QString &userId, const QString &id, const QString &adminId,
                                              bool admin)
{
    const auto group = memberGroup(userId, id, true);
    if (const auto *refused = std::get_if<Refusal>(&group)) return *refused;
    const QString infoId = std::get<QString>(group);
    QJsonObject &info = m_infos[infoId];
    const QString leader = chatLeaderOf(info);
    if (userId != leader) return chatRefusal(403, kChatNoPermissionText);
    if (adminId == leader || !listsChatUser(info, "members"_L1, adminId)) return chatRefusal(400, kChatBadRequestText);
    const QJsonArray admins = info.value("admins"_L1).toArray();
    info.insert(u"admins"_s, admin ? withChatMember(admins, adminId) : withoutChatMember(admins, adminId));
    touchConversation(infoId);
    return std::nullopt;
}

FakeChatModel::Change FakeChatModel::transferOwner(const QString &userId, const QString &id, const QString &leader)
{
    const auto group = memberGroup(userId, id, true);
    if (const auto *refused = std::get_if<Refusal>(&group)) return *refused;
    const QString infoId = std::get<QString>(group);
    QJsonObject &info = m_infos[infoId];
    if (userId != chatLeaderOf(info)) return chatRefusal(403, kChatNoPermissionText);
    if (leader == userId || !listsChatUser(info, "members"_L1, leader)) return chatRefusal(400, kChatBadRequestText);
    info.insert(u"leader"_s, leader);
    info.insert(u"userId"_s, leader);
    info.insert(u"admins"_s, withoutChatMember(info.value("admins"_L1).toArray(), leader));
    touchConversation(infoId);
    return std::nullopt;
}

FakeChatModel::Change FakeChatModel::dismiss(const QString &userId, const QString &id)
{
    const auto group = memberGroup(userId, id, true);
    if (const auto *refused = std::get_if<Refusal>(&group)) return *refused;
    const QString infoId = std::get<QString>(group);
    QJsonObject &info = m_infos[infoId];
    if (userId != chatLeaderOf(info)) return chatRefusal(403, kChatNoPermissionText);
    info.insert(u"status"_s, u"dismissed"_s);
    touchConversation(infoId);
    return std::nullopt;
}

FakeChatModel::Change FakeChatModel::updateRecord(const QString &userId, const QString &id, const QJsonObject &settings)
{
    const auto found = changeableRecord(userId, id, false);
    if (const auto *refused = std::get_if<Refusal>(&found)) return *refused;
    QJsonObject &json = std::get<Record *>(found)->json;
    for (auto entry = settings.begin(); entry != settings.end(); ++entry)
        json.insert(entry.key(), entry.value());
    json.insert(u"updatedAt"_s, chatClockTime().toString());
    return std::nullopt;
}

FakeChatModel::Change FakeChatModel::removeRecord(const QString &userId, const QString &id)
{
    const auto found = changeableRecord(userId, id, true);
    if (const auto *refused = std::get_if<Refusal>(&found)) return *refused;
    m_records.removeAt(std::get<Record *>(found) - m_records.data());
    return std::nullopt;
}

FakeChatModel::Change FakeChatModel::clearHistory(const QString &userId, const QString &id)
{
    const auto found = changeableRecord(userId, id, true);
    if (const auto *refused = std::get_if<Refusal>(&found)) return *refused;
    Record *record = std::get<Record *>(found);
    const QString time = chatClockTime().toString();
    record->json.insert(u"deleteAt"_s, time);
    record->json.insert(u"updatedAt"_s, time);
    for (StoredMessage &stored : m_messages[record->infoId])
        stored.deletedFor.insert(userId);
    return std::nullopt;
}

QList<QJsonObject> FakeChatModel::conversationsOf(const QString &userId) const
{
    QList<QJsonObject> records;
    for (const Record &record : m_records)
        if (record.ownerId.isEmpty() || record.ownerId == userId) records.append(composed(record, userId));
    return records;
}

std::optional<QJsonObject> FakeChatModel::conversationOf(const QString &userId, const QString &id) const
{
    const Record *record = recordOf(userId, id);
    if (!record) return std::nullopt;
    return composed(*record, userId);
}

std::optional<QJsonObject> FakeChatModel::info(const QString &infoId) const
{
    const auto found = m_infos.constFind(infoId);
    if (found == m_infos.cend()) return std::nullopt;
    return *found;
}

QStringList FakeChatModel::memberIds(const QString &infoId) const
{
    QStringList members;
    for (const QJsonValue &member : m_infos.value(infoId).value("members"_L1).toArray())
        members.append(member.toString());
    return members;
}

FakeChatModel::Record *FakeChatModel::ownRecordOf(const QString &userId, const QString &infoId)
{
    const auto own = std::find_if(m_records.begin(), m_records.end(), [&](const Record &record) {
        return record.ownerId == userId && record.infoId == infoId;
    });
    return own == m_records.end() ? nullptr : &*own;
}

FakeChatModel::Record *FakeChatModel::recordOf(const QString &userId, const QString &id)
{
    return const_cast<Record *>(std::as_const(*this).recordOf(userId, id));
}

const FakeChatModel::Record *FakeChatModel::recordOf(const QString &userId, const QString &id) const
{
    if (id.isEmpty()) return nullptr;
    // The user's own record first, then one every user shares.
    for (const bool own : {true, false}) {
        for (const Record &record : m_records) {
            if (own ? record.ownerId != userId : !record.ownerId.isEmpty()) continue;
            if (record.infoId == id || record.json.value("objectId"_L1).toString() == id) return &record;
        }
    }
    return nullptr;
}

QJsonObject FakeChatModel::composed(const Record &record, const QString &userId) const
{
    QJsonObject json = record.json;
    if (record.ownerId.isEmpty() && (record.unreadSent != 0 || !record.unreadOffsets.isEmpty()))
        json.insert(u"unreadCount"_s, unreadOf(record, userId));
    QJsonObject info = m_infos.value(record.infoId);
    if (const StoredMessage *newest = newestVisible(userId, record.infoId))
        info.insert(u"lastMessage"_s, withReadCount(*newest));
    if (info.value("type"_L1).toString() == "single"_L1 && !json.contains("toUser"_L1) && m_accounts) {
        for (const QJsonValue &member : info.value("members"_L1).toArray()) {
            const QString peer = member.toString();
            if (peer != userId && m_accounts->account(peer)) json.insert(u"toUser"_s, userJson(peer));
        }
    }
    json.insert(u"info"_s, info);
    return json;
}

QJsonObject FakeChatModel::addMessage(QJsonObject message)
{
    ++m_messagesAdded;
    if (message.value("objectId"_L1).toString().isEmpty())
        message.insert(u"objectId"_s, u"m_"_s + QString::number(m_messagesAdded));
    if (!message.value("createdAt"_L1).isString()) message.insert(u"createdAt"_s, chatClockTime().toString());
    storeMessage(message);
    return message;
}

QJsonObject FakeChatModel::addSentMessage(const QJsonObject &message)
{
    const QJsonObject stored = addMessage(message);
    countUnread(stored.value("conversationId"_L1).toString(), stored.value("userId"_L1).toString());
    return stored;
}

int FakeChatModel::unreadOf(const Record &record, const QString &userId)
{
    const int stored = record.json.value("unreadCount"_L1).toInt();
    if (!record.ownerId.isEmpty()) return stored;
    return std::max(0, stored + record.unreadSent + record.unreadOffsets.value(userId));
}

void FakeChatModel::countUnread(const QString &infoId, const QString &senderId)
{
    const QStringList members = memberIds(infoId);
    for (Record &record : m_records) {
        if (record.infoId != infoId) continue;
        if (record.ownerId.isEmpty()) {
            ++record.unreadSent;
            --record.unreadOffsets[senderId]; // the sender's own message is no news to them
            continue;
        }
        if (record.ownerId == senderId || (!members.isEmpty() && !members.contains(record.ownerId))) continue;
        record.json.insert(u"unreadCount"_s, record.json.value("unreadCount"_L1).toInt() + 1);
    }
}

void FakeChatModel::storeMessage(const QJsonObject &message)
{
    const ChatMessageKey key(message);
    QList<StoredMessage> &messages = m_messages[message.value("conversationId"_L1).toString()];
    // Before those of an equal place: read newest first, they come in the order added.
    const auto at = std::partition_point(messages.begin(), messages.end(), [&key](const StoredMessage &stored) {
        return ChatMessageKey(stored.createdAt, stored.objectId) < key;
    });
    messages.insert(
        at, {.json = message, .createdAt = key.createdAt, .objectId = key.objectId, .readers = {}, .deletedFor = {}});
}

void FakeChatModel::addGeneratedConversation(const QString &conversationInfoId, const QStringList &memberUserIds,
                                             int count)
{
    const QString newest = generatedMessageTime(count).toString();
    const QString leader = memberUserIds.value(0);
    m_infos.insert(conversationInfoId, chatGroupInfo(conversationInfoId, conversationInfoId, leader,
                                                     QJsonArray::fromStringList(memberUserIds),
                                                     generatedMessageTime(0).toString(), newest));
    for (const QString &member : memberUserIds)
        storeRecord({.ownerId = member,
                     .infoId = conversationInfoId,
                     .json = userRecord(u"c_%1_%2"_s.arg(conversationInfoId, member), member, u"group"_s, newest)});
    m_messages[conversationInfoId].reserve(m_messages[conversationInfoId].size() + count);
    for (int i = 1; i <= count; ++i) {
        const QString sender = memberUserIds.isEmpty() ? QString() : memberUserIds.at((i - 1) % memberUserIds.size());
        storeMessage(QJsonObject{
            {u"objectId"_s, generatedMessageId(conversationInfoId, i)},
            {u"conversationId"_s, conversationInfoId},
            {u"userId"_s, sender},
            {u"createdAt"_s, generatedMessageTime(i).toString()},
            {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"Message %1"_s.arg(i)}}},
        });
    }
}

void FakeChatModel::setInfoName(const QString &conversationInfoId, const QString &name)
{
    if (m_infos.contains(conversationInfoId)) m_infos[conversationInfoId].insert(u"name"_s, name);
}

IsoDateTime FakeChatModel::generatedMessageTime(int index)
{
    static const qint64 kFirst = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    return IsoDateTime::fromMicrosecondsSinceEpoch(kFirst + qint64(index) * 1000000);
}

QString FakeChatModel::generatedMessageId(const QString &conversationInfoId, int index)
{
    return u"%1_m%2"_s.arg(conversationInfoId).arg(index);
}

QJsonObject FakeChatModel::addTextMessage(const QString &conversationId, const QString &userId, const QString &text,
                                          std::optional<IsoDateTime> createdAt)
{
    QJsonObject message{{u"conversationId"_s, conversationId},
                        {u"userId"_s, userId},
                        {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}};
    if (createdAt) message.insert(u"createdAt"_s, createdAt->toString());
    return addMessage(message);
}

QList<QJsonObject> FakeChatModel::messagesOf(const QString &userId, const QString &conversationId) const
{
    const QList<StoredMessage> stored = m_messages.value(conversationId);
    QList<QJsonObject> messages;
    messages.reserve(stored.size());
    for (auto it = stored.crbegin(); it != stored.crend(); ++it)
        if (!it->deletedFor.contains(userId)) messages.append(withReadCount(*it));
    return messages;
}

QList<QJsonObject> FakeChatModel::messagePage(const QString &userId, const QString &conversationId,
                                              const std::optional<std::pair<IsoDateTime, QString>> &before,
                                              int pageSize) const
{
    const QList<StoredMessage> stored = m_messages.value(conversationId);
    auto end = stored.cend();
    if (before) {
        const ChatMessageKey cursor(before->first, before->second);
        end = std::partition_point(stored.cbegin(), stored.cend(), [&cursor](const StoredMessage &message) {
            return ChatMessageKey(message.createdAt, message.objectId) < cursor;
        });
    }
    QList<QJsonObject> page;
    for (auto it = end; it != stored.cbegin() && page.size() < pageSize;) {
        --it;
        if (!it->deletedFor.contains(userId)) page.append(withReadCount(*it));
    }
    return page;
}

const FakeChatModel::StoredMessage *FakeChatModel::newestVisible(const QString &userId,
                                                                 const QString &conversationId) const
{
    const auto found = m_messages.constFind(conversationId);
    if (found == m_messages.cend()) return nullptr;
    for (auto it = found->crbegin(); it != found->crend(); ++it)
        if (!it->deletedFor.contains(userId)) return &*it;
    return nullptr;
}

std::optional<QJsonObject> FakeChatModel::message(const QString &conversationId, const QString &messageId) const
{
    for (const StoredMessage &stored : m_messages.value(conversationId))
        if (stored.json.value("objectId"_L1).toString() == messageId) return stored.json;
    return std::nullopt;
}

QJsonObject FakeChatModel::withReadCount(const StoredMessage &stored)
{
    QJsonObject json = stored.json;
    if (!stored.readers.isEmpty())
        json.insert(u"readCount"_s, json.value("readCount"_L1).toInt() + int(stored.readers.size()));
    return json;
}

FakeChatModel::StoredMessage *FakeChatModel::storedMessage(const QString &conversationId, const QString &messageId)
{
    const auto list = m_messages.find(conversationId);
    if (list == m_messages.end()) return nullptr;
    for (StoredMessage &stored : *list)
        if (stored.json.value("objectId"_L1).toString() == messageId) return &stored;
    return nullptr;
}

QList<FakeChatModel::Reader> FakeChatModel::readers(const QString &conversationId, const QString &messageId) const
{
    for (const StoredMessage &stored : m_messages.value(conversationId))
        if (stored.json.value("objectId"_L1).toString() == messageId) return stored.readers;
    return {};
}

void FakeChatModel::addReaders(const QString &conversationId, const QString &messageId, const QList<Reader> &readers)
{
    for (StoredMessage &stored : m_messages[conversationId])
        if (stored.json.value("objectId"_L1).toString() == messageId) stored.readers.append(readers);
}

QList<QJsonObject> FakeChatModel::markRead(const QString &userId, const QString &conversationId,
                                           const IsoDateTime &fromTime, const QString &fromId,
                                           const IsoDateTime &toTime, const QString &toId)
{
    ChatMessageKey first(fromTime, fromId);
    ChatMessageKey last(toTime, toId);
    if (last < first) std::swap(first, last);
    const IsoDateTime readAt = chatClockTime();
    QList<QJsonObject> read;
    for (StoredMessage &stored : m_messages[conversationId]) {
        const ChatMessageKey key(stored.createdAt, stored.objectId);
        if (key < first || last < key) continue;
        if (stored.json.value("userId"_L1).toString() == userId) continue;
        if (std::any_of(stored.readers.cbegin(), stored.readers.cend(),
                        [&](const Reader &reader) { return reader.userId == userId; }))
            continue;
        stored.readers.append({.userId = userId, .readAt = readAt});
        read.append(withReadCount(stored));
    }
    if (Record *record = recordOf(userId, conversationId)) {
        const int unread = unreadOf(*record, userId);
        const int left = std::max(0, unread - int(read.size()));
        if (record->ownerId.isEmpty())
            record->unreadOffsets[userId] += left - unread;
        else
            record->json.insert(u"unreadCount"_s, left);
    }
    return read;
}

QStringList FakeChatModel::deleteFor(const QString &userId, const QString &conversationId,
                                     const QStringList &messageIds)
{
    QStringList hidden;
    for (const QString &id : messageIds) {
        if (StoredMessage *stored = storedMessage(conversationId, id)) {
            stored->deletedFor.insert(userId);
            hidden.append(id);
        }
    }
    return hidden;
}

FakeChatModel::Revoke FakeChatModel::revoke(const QString &userId, const QString &conversationId,
                                            const QString &messageId)
{
    StoredMessage *stored = storedMessage(conversationId, messageId);
    if (!stored) return Revoke::unknownMessage;
    if (stored->json.value("userId"_L1).toString() != userId) return Revoke::notSender;
    const QJsonObject content = stored->json.value("content"_L1).toObject();
    if (content.value("type"_L1).toString() == "text"_L1)
        stored->json.insert(u"originalContent"_s, content.value("text"_L1));
    stored->json.insert(u"content"_s, QJsonObject{{u"type"_s, u"system"_s}, {u"text"_s, kChatRecallText}});
    stored->json.insert(u"isRevoked"_s, true);
    return Revoke::revoked;
}

QList<QJsonObject> FakeChatModel::pendingCallsSince(qint64 sinceMs) const
{
    QList<QJsonObject> calls;
    for (const QJsonObject &message : m_pendingCalls)
        if (ChatMessageKey(message).createdAt.toMSecsSinceEpoch() > sinceMs) calls.append(message);
    return calls;
}

void FakeChatModel::setActiveCall(const QString &conversationId, const QJsonObject &item)
{
    if (item.isEmpty())
        m_activeCalls.remove(conversationId);
    else
        m_activeCalls.insert(conversationId, item);
}

std::optional<QJsonObject> FakeChatModel::activeCall(const QString &conversationId) const
{
    const auto found = m_activeCalls.constFind(conversationId);
    if (found == m_activeCalls.cend()) return std::nullopt;
    return *found;
}

QString FakeChatModel::addReport(const QString &userId, const QJsonObject &report)
{
    const QString id = u"r_"_s + QString::number(m_reports.size() + 1);
    QJsonObject stored = report;
    stored.insert(u"objectId"_s, id);
    stored.insert(u"userId"_s, userId);
    m_reports.append(stored);
    return id;
}

QJsonObject FakeChatModel::userJson(const QString &userId) const
{
    if (m_accounts) {
        if (const auto account = m_accounts->account(userId)) return m_accounts->userJson(*account);
    }
    // A user the accounts do not know still reads as a user: without a name or picture.
    return QJsonObject{{u"objectId"_s, userId}, {u"nickname"_s, QString()}, {u"avatar"_s, QString()}};
}
