#include "features/chat/conversation_list_model.h"

#include "core/utils/message_preview.h"

using namespace Qt::StringLiterals;

ConversationListModel::ConversationListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const ConversationModel &conversation) -> const QString & { return conversation.info.objectId; })
{
}

ConversationListModel::~ConversationListModel() = default;

void ConversationListModel::setConversations(const QList<ConversationModel> &conversations)
{
    m_rows.update(*this, conversations,
                  [this](const ConversationModel &before, const ConversationModel &after, qsizetype, qsizetype) {
                      if (before == after) return QList<int>();
                      return changedRowRoles(ConversationRole, ObjectIdRole, IsMuteRole, [&](int role) {
                          return roleValue(before, role) != roleValue(after, role);
                      });
                  });
}

void ConversationListModel::resetConversations(const QList<ConversationModel> &conversations)
{
    m_rows.reset(*this, conversations);
}

void ConversationListModel::setCurrentUserId(const QString &userId)
{
    if (m_currentUserId == userId) return;
    changeRole(LastMessagePreviewRole, [&] { m_currentUserId = userId; });
}

void ConversationListModel::setRemarkNames(const QHash<QString, QString> &remarkNames)
{
    if (m_remarkNames == remarkNames) return;
    changeRole(TitleRole, [&] { m_remarkNames = remarkNames; });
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
    return roleValue(m_rows.at(index.row()), role == Qt::DisplayRole ? int(TitleRole) : role);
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

QString ConversationListModel::remarkNameOf(const ConversationModel &conversation) const
{
    if (!conversation.toUser || m_remarkNames.isEmpty()) return {};
    return m_remarkNames.value(conversation.toUser->objectId);
}

template <typename Change>
void ConversationListModel::changeRole(int role, Change change)
{
    m_rows.changeRole(
        *this, role, [&](const ConversationModel &conversation) { return roleValue(conversation, role); }, change);
}
