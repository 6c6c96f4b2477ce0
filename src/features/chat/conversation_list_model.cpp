#include "features/chat/conversation_list_model.h"

#include "core/utils/message_preview.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// What the row walk does with each position of the new list.
enum class Placement : char {
    insert, // a conversation the model does not hold yet
    stay,   // held, and already in order with the other staying rows
    move,   // held, but out of order: moved once, straight to its place
};

// Marks as `stay` the rows of the longest run of `targets` (new positions of
// the held rows, in row order) that is already ascending: every other held
// row must move, and no smaller set of moves sorts them. Patience sorting;
// a list that is mostly in order takes the append path, so the usual update
// (one conversation jumping to the top) costs O(n).
void markStayingRows(const QList<qsizetype> &targets, std::vector<Placement> &placements)
{
    std::vector<qsizetype> tails;    // tails[k]: the row ending the best ascending run of length k + 1
    std::vector<qsizetype> previous; // the row before each row in its run, or -1
    previous.resize(size_t(targets.size()), -1);
    for (qsizetype row = 0; row < targets.size(); ++row) {
        const qsizetype target = targets.at(row);
        if (tails.empty() || targets.at(tails.back()) < target) {
            if (!tails.empty()) previous[size_t(row)] = tails.back();
            tails.push_back(row);
            continue;
        }
        const auto slot = std::lower_bound(tails.begin(), tails.end(), target,
                                           [&](qsizetype tail, qsizetype value) { return targets.at(tail) < value; });
        if (slot != tails.begin()) previous[size_t(row)] = *(slot - 1);
        *slot = row;
    }
    for (qsizetype row = tails.empty() ? -1 : tails.back(); row >= 0; row = previous[size_t(row)])
        placements[size_t(targets.at(row))] = Placement::stay;
}
} // namespace

ConversationListModel::ConversationListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

ConversationListModel::~ConversationListModel() = default;

void ConversationListModel::setConversations(const QList<ConversationModel> &conversations)
{
    // The store notifies far more often than its list changes; the list it
    // hands over then still shares its data with the rows.
    if (conversations.constData() == m_conversations.constData() && conversations.size() == m_conversations.size())
        return;
    const qsizetype count = conversations.size();
    // Where each id goes. The store never lists an id twice; if a list did,
    // its later copies are treated as new rows, so the rows still end up as
    // the list.
    QHash<QString, qsizetype> targetOf;
    targetOf.reserve(count);
    for (qsizetype target = count - 1; target >= 0; --target)
        targetOf.insert(conversations.at(target).info.objectId, target); // the first copy wins

    // Held rows whose id left go, as do later copies of an id held twice.
    std::vector<Placement> placements(size_t(count), Placement::insert);
    std::vector<bool> removed(size_t(m_rows.size()), false);
    QList<qsizetype> keptTargets;
    keptTargets.reserve(std::min(count, m_rows.size()));
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const auto found = targetOf.constFind(m_rows.at(row)->info.objectId);
        if (found == targetOf.cend() || placements[size_t(*found)] != Placement::insert) {
            removed[size_t(row)] = true;
            continue;
        }
        placements[size_t(*found)] = Placement::move;
        keptTargets.append(*found);
    }
    for (qsizetype end = m_rows.size(); end > 0;) {
        if (!removed[size_t(end - 1)]) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && removed[size_t(first - 1)])
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        m_rows.remove(first, end - first);
        endRemoveRows();
        end = first;
    }

    // Walk the new order. `cursor` is the row right after the one placed
    // last: staying rows are found at or after it (only rows that still have
    // to move lie between), moving rows are moved to it, new ones inserted
    // there.
    markStayingRows(keptTargets, placements);
    qsizetype cursor = 0;
    for (qsizetype target = 0; target < count;) {
        const QString &id = conversations.at(target).info.objectId;
        switch (placements[size_t(target)]) {
        case Placement::insert: {
            qsizetype last = target;
            while (last + 1 < count && placements[size_t(last + 1)] == Placement::insert)
                ++last;
            beginInsertRows({}, int(cursor), int(cursor + last - target));
            for (qsizetype i = target; i <= last; ++i)
                m_rows.insert(cursor++, &conversations.at(i));
            endInsertRows();
            target = last + 1;
            continue;
        }
        case Placement::stay:
            while (m_rows.at(cursor)->info.objectId != id)
                ++cursor;
            ++cursor;
            break;
        case Placement::move: {
            const qsizetype from = rowOf(id);
            if (from == cursor) {
                ++cursor;
                break;
            }
            beginMoveRows({}, int(from), int(from), {}, int(cursor));
            if (from > cursor) {
                m_rows.move(from, cursor++);
            } else {
                // Rows after it shift up: the cursor already points past it.
                m_rows.move(from, cursor - 1);
            }
            endMoveRows();
            break;
        }
        }
        ++target;
    }
    Q_ASSERT(m_rows.size() == count);

    // Every row is in place and still holds its previous value: compare.
    QList<std::pair<int, QList<int>>> changes;
    for (qsizetype row = 0; row < count; ++row) {
        const ConversationModel &before = *m_rows.at(row);
        const ConversationModel &after = conversations.at(row);
        Q_ASSERT(before.info.objectId == after.info.objectId);
        if (before == after) continue;
        changes.append({int(row), changedRoles(before, after)});
    }
    commit(conversations);
    for (const auto &[row, roles] : std::as_const(changes))
        emit dataChanged(index(row), index(row), roles);
}

void ConversationListModel::resetConversations(const QList<ConversationModel> &conversations)
{
    beginResetModel();
    commit(conversations);
    endResetModel();
}

void ConversationListModel::setCurrentUserId(const QString &userId)
{
    if (m_currentUserId == userId) return;
    const QList<QVariant> before = valuesOf(LastMessagePreviewRole);
    m_currentUserId = userId;
    emitChangedRole(LastMessagePreviewRole, before);
}

void ConversationListModel::setRemarkNames(const QHash<QString, QString> &remarkNames)
{
    if (m_remarkNames == remarkNames) return;
    const QList<QVariant> before = valuesOf(TitleRole);
    m_remarkNames = remarkNames;
    emitChangedRole(TitleRole, before);
}

std::optional<ConversationModel> ConversationListModel::conversationAt(int row) const
{
    if (row < 0 || row >= m_rows.size()) return std::nullopt;
    return *m_rows.at(row);
}

int ConversationListModel::rowOf(const QString &conversationId) const
{
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row)->info.objectId == conversationId) return int(row);
    return -1;
}

QString ConversationListModel::titleOf(const ConversationModel &conversation, const QString &remarkName)
{
    const QString &type = conversation.info.type;
    if (type == u"single") {
        if (!remarkName.isEmpty()) return remarkName;
        return conversation.toUser ? conversation.toUser->nickname : QString();
    }
    if (type == u"group") {
        if (conversation.name && !conversation.name->isEmpty()) return *conversation.name;
        if (conversation.info.name && !conversation.info.name->isEmpty()) return *conversation.info.name;
        return u"群聊"_s;
    }
    if (type == u"file") return u"文件传输助手"_s;
    if (type == u"temp") return u"临时会话"_s;
    if (type == u"system") return u"系统会话"_s;
    return u"未知会话"_s;
}

QString ConversationListModel::avatarOf(const ConversationModel &conversation)
{
    if (conversation.info.type == u"single") return conversation.toUser ? conversation.toUser->avatar : QString();
    if (conversation.info.type == u"group") return conversation.info.avatar.value_or(QString());
    return {};
}

QString ConversationListModel::previewOf(const ConversationModel &conversation, const QString &myUserId)
{
    if (conversation.info.status == u"dismissed" || conversation.status == u"dismissed") return u"群聊已解散"_s;
    if (conversation.info.status == u"removed" || conversation.status == u"leave") return u"群聊已退出"_s;
    const std::optional<MessageModel> &lastMessage = conversation.info.lastMessage;
    if (!lastMessage) return {};
    // The user cleared the history after the last message.
    if (conversation.deleteAt && *conversation.deleteAt > lastMessage->createdAt) return {};
    const QString preview = conversationPreviewWithPrefix(*lastMessage, myUserId, conversation.type == u"group");
    if (conversation.unreadCount >= 2) return u"["_s + QString::number(conversation.unreadCount) + u"条] "_s + preview;
    return preview;
}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return roleValue(*m_rows.at(index.row()), role == Qt::DisplayRole ? int(TitleRole) : role);
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {{ConversationRole, "conversation"},
            {ObjectIdRole, "objectId"},
            {ConversationIdRole, "conversationId"},
            {TypeRole, "type"},
            {TitleRole, "title"},
            {AvatarRole, "avatar"},
            {LastMessagePreviewRole, "lastMessagePreview"},
            {ActivityTimeRole, "activityTime"},
            {UnreadCountRole, "unreadCount"},
            {IsTopRole, "isTop"},
            {IsMuteRole, "isMute"}};
}

QVariant ConversationListModel::roleValue(const ConversationModel &conversation, int role) const
{
    switch (role) {
    case ConversationRole:
        return QVariant::fromValue(conversation);
    case ObjectIdRole:
        return conversation.objectId;
    case ConversationIdRole:
        return conversation.info.objectId;
    case TypeRole:
        return conversation.info.type;
    case TitleRole:
        return titleOf(conversation, remarkNameOf(conversation));
    case AvatarRole:
        return avatarOf(conversation);
    case LastMessagePreviewRole:
        return previewOf(conversation, m_currentUserId);
    case ActivityTimeRole:
        // The row's time: the last message's, else when the conversation began.
        return conversation.info.lastMessage ? conversation.info.lastMessage->createdAt.toDateTime()
                                             : conversation.createdAt.toDateTime();
    case UnreadCountRole:
        return conversation.unreadCount;
    case IsTopRole:
        return conversation.isTop;
    case IsMuteRole:
        return conversation.isMute;
    default:
        return {};
    }
}

QList<int> ConversationListModel::changedRoles(const ConversationModel &before, const ConversationModel &after) const
{
    // The two differ somewhere, so the whole value has changed.
    QList<int> roles{ConversationRole};
    for (int role = ObjectIdRole; role <= IsMuteRole; ++role)
        if (roleValue(before, role) != roleValue(after, role)) roles.append(role);
    return roles;
}

QString ConversationListModel::remarkNameOf(const ConversationModel &conversation) const
{
    if (!conversation.toUser || m_remarkNames.isEmpty()) return {};
    return m_remarkNames.value(conversation.toUser->objectId);
}

void ConversationListModel::emitChangedRole(int role, const QList<QVariant> &before)
{
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (roleValue(*m_rows.at(row), role) == before.at(row)) continue;
        emit dataChanged(index(int(row)), index(int(row)), {role});
    }
}

QList<QVariant> ConversationListModel::valuesOf(int role) const
{
    QList<QVariant> values;
    values.reserve(m_rows.size());
    for (const ConversationModel *conversation : m_rows)
        values.append(roleValue(*conversation, role));
    return values;
}

void ConversationListModel::commit(const QList<ConversationModel> &conversations)
{
    // Shares the store's list; only read from here on, so the row pointers stay valid.
    m_conversations = conversations;
    m_rows.resize(m_conversations.size());
    for (qsizetype row = 0; row < m_conversations.size(); ++row)
        m_rows[row] = &m_conversations.at(row);
}
