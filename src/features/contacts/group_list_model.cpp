/*
 * Picks the groups out of a conversation list and offers them to a view. setConversations takes
 * the whole list each time, filters it and lets m_rows match the result with the rows held. Names
 * and member counts are not stored but worked out in roleValue, both for the view's reads and for
 * finding what changed.
 */
#include "features/contacts/group_list_model.h"

using namespace Qt::StringLiterals;

GroupListModel::GroupListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const ConversationModel &conversation) -> const QString & { return conversation.objectId; })
{
}

GroupListModel::~GroupListModel() = default;

QString GroupListModel::nameOf(const ConversationModel &conversation)
{
    // A missing name and an empty one are treated alike, so either falls through to the info's
    // name and then to the fixed text.
    const QString name = conversation.name.value_or(QString());
    if (!name.isEmpty()) return name;
    const QString infoName = conversation.info.name.value_or(QString());
    return infoName.isEmpty() ? u"群聊"_s : infoName;
}

QString GroupListModel::memberCountText(const ConversationModel &conversation)
{
    // Five member ids give "5人"; an info without members gives "0人".
    return QString::number(conversation.info.members.size()) + u"人"_s;
}

void GroupListModel::setConversations(const QList<ConversationModel> &conversations)
{
    QList<ConversationModel> groups;
    for (const ConversationModel &conversation : conversations)
        if (conversation.type == u"group") groups.append(conversation);
    // Compared after the update, so countChanged follows the number of groups held. A new
    // conversation of another type is filtered out above and sends no signal.
    const int previousCount = count();
    m_rows.update(
        *this, groups, [](const ConversationModel &before, const ConversationModel &after, qsizetype, qsizetype) {
            if (before == after) return QList<int>();
            // A record can differ without each role differing: a change in unreadCount leaves the
            // name, avatar and member count text equal.
            return changedRowRoles(ConversationRole, ObjectIdRole, MemberCountTextRole,
                                   [&](int role) { return roleValue(before, role) != roleValue(after, role); });
        });
    if (count() != previousCount) emit countChanged();
}

int GroupListModel::rowCount(const QModelIndex &parent) const
{
    // The rows of a flat list have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : count();
}

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    // Only an index of this model with an existing row passes, which m_rows.at relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return roleValue(m_rows.at(index.row()), role);
}

QVariant GroupListModel::roleValue(const ConversationModel &conversation, int role)
{
    switch (role) {
    case ConversationRole:
        return QVariant::fromValue(conversation);
    case ObjectIdRole:
        return conversation.objectId;
    case NameRole:
        return nameOf(conversation);
    case AvatarRole:
        return conversation.info.avatar.value_or(QString());
    case MemberCountTextRole:
        return memberCountText(conversation);
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupListModel::roleNames() const
{
    return {{ConversationRole, "conversation"},
            {ObjectIdRole, "objectId"},
            {NameRole, "name"},
            {AvatarRole, "avatar"},
            {MemberCountTextRole, "memberCountText"}};
}
