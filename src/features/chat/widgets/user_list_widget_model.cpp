/*
 * Keeps the full user list in m_users and gives the base model only those whose nickname contains
 * the query. Changing either the users or the query runs refilter(), so the base's rows follow
 * both.
 */
#include "features/chat/widgets/user_list_widget_model.h"

#include "shared/utils/qml_user_list.h"

UserListWidgetModel::UserListWidgetModel(QObject *parent)
    : UserListModel(parent)
{
}

UserListWidgetModel::~UserListWidgetModel() = default;

QVariantList UserListWidgetModel::users() const
{
    return QmlUserList::toQml(m_users);
}

void UserListWidgetModel::setUsers(const QVariantList &users)
{
    m_users = QmlUserList::fromQml(users);
    // Before usersChanged, so listeners already find the new rows.
    refilter();
    emit usersChanged();
}

void UserListWidgetModel::setQuery(const QString &query)
{
    if (m_query == query) return;
    m_query = query;
    refilter();
    emit queryChanged();
}

QVariant UserListWidgetModel::userAt(int row) const
{
    // `row` counts the filtered rows, not m_users; a row without a user gives an invalid QVariant.
    const std::optional<UserModel> user = UserListModel::userAt(row);
    return user ? QVariant::fromValue(*user) : QVariant();
}

QVariant UserListWidgetModel::data(const QModelIndex &index, int role) const
{
    if (role != SignatureRole) return UserListModel::data(index, role);
    const std::optional<UserModel> user = UserListModel::userAt(index.row());
    return user ? QVariant(user->signature.value_or(QString())) : QVariant();
}

QHash<int, QByteArray> UserListWidgetModel::roleNames() const
{
    QHash<int, QByteArray> names = UserListModel::roleNames();
    names.insert(SignatureRole, "signature");
    return names;
}

void UserListWidgetModel::refilter()
{
    // Both sides are lowered, so "AN" finds "Dana"; an empty query keeps everyone, in the given
    // order.
    const QString query = m_query.toLower();
    QList<UserModel> shown;
    for (const UserModel &user : std::as_const(m_users))
        if (query.isEmpty() || user.nickname.toLower().contains(query)) shown.append(user);
    // The base's setter: the one here replaces m_users, which a later, shorter query must filter
    // again.
    UserListModel::setUsers(shown);
}
