/*
 * Keeps a searchable list of users with an "everybody" entry in front, and a separate list of
 * those chosen. Route arguments fill the candidates and the callback; these or a new query lead to
 * rebuild(), which filters the candidates into the rows of the base model. Taps change the choice
 * alone and end in selectionDidChange(), which refreshes the selected role and the counters. As
 * the choice lives apart from the rows, a user hidden by the search stays chosen and is still
 * handed over by confirmSelection().
 */
#include "features/chat/user_selection_model.h"

#include "core/routes/route_arguments.h"
#include "core/utils/logger.h"

#include <QJSEngine>

using namespace Qt::StringLiterals;

namespace {
const auto kUserSelectionTag = u"UserSelectionModel"_s;
}

UserSelectionModel::UserSelectionModel(QObject *parent)
    : UserListModel(parent)
{
    // An empty query is contained in any nickname, so the everybody row is there before arguments
    // arrive.
    rebuild();
}

UserSelectionModel::~UserSelectionModel() = default;

UserModel UserSelectionModel::allUser()
{
    UserModel everybody;
    everybody.objectId = QString::fromLatin1(kAllUserId);
    everybody.nickname = u"所有人"_s;
    everybody.signature = QString();
    everybody.online = false;
    return everybody;
}

void UserSelectionModel::setRouteArguments(const QVariant &arguments)
{
    m_routeArguments = arguments;
    const QVariantMap adapted = RouteArguments::userSelection(arguments);
    const QVariant users = adapted.value(u"users"_s);
    const QVariant callback = adapted.value(u"onUsersSelected"_s);
    // Only the candidates are replaced; someone chosen earlier stays chosen even if the new list
    // lacks them.
    m_users.clear();
    for (const QVariant &value : users.toList())
        if (value.metaType() == QMetaType::fromType<UserModel>()) m_users.append(value.value<UserModel>());
    // Anything but a script value resets the callback, so one from earlier arguments is not called
    // for the new ones.
    m_onUsersSelected =
        callback.metaType() == QMetaType::fromType<QJSValue>() ? callback.value<QJSValue>() : QJSValue();
    rebuild();
    emit routeArgumentsChanged();
}

void UserSelectionModel::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query) return;
    m_searchQuery = query;
    rebuild();
    emit searchQueryChanged();
}

void UserSelectionModel::toggle(int row)
{
    // A row without a user is ignored.
    if (const std::optional<UserModel> user = userAt(row)) toggleUserSelection(*user);
}

// With A and B chosen, tapping everybody leaves just everybody; tapping B then leaves just B, and
// tapping B again leaves nobody.
void UserSelectionModel::toggleUserSelection(const UserModel &user)
{
    const QString allId = QString::fromLatin1(kAllUserId);
    const auto byId = [](const QString &id) { return [id](const UserModel &held) { return held.objectId == id; }; };
    if (user.objectId == allId) {
        m_allSelected = !m_allSelected;
        if (m_allSelected)
            m_selectedUsers = {allUser()};
        else
            m_selectedUsers.removeIf(byId(allId));
    } else {
        // m_allSelected must agree with whether the "all" entry is in the list, so it falls
        // together with that entry.
        if (m_selectedUsers.removeIf(byId(allId)) > 0) m_allSelected = false;
        // Nothing removed means the user was not chosen yet. Someone unchosen and tapped again
        // goes to the end of the order.
        if (m_selectedUsers.removeIf(byId(user.objectId)) == 0) m_selectedUsers.append(user);
    }
    selectionDidChange();
}

QVariantList UserSelectionModel::selectedUsers() const
{
    QVariantList users;
    users.reserve(m_selectedUsers.size());
    for (const UserModel &user : m_selectedUsers)
        users.append(QVariant::fromValue(user));
    return users;
}

bool UserSelectionModel::confirmSelection()
{
    if (m_selectedUsers.isEmpty()) return false;
    // Held by value: the callback may set new arguments on this model.
    QJSValue callback = m_onUsersSelected;
    QJSEngine *engine = qjsEngine(this);
    // Without a callable value or an engine nothing is called, yet the answer is still true and
    // the page closes.
    if (callback.isCallable() && engine) {
        const QJSValue result = callback.call({engine->toScriptValue(selectedUsers())});
        // A script error is logged and does not keep the page open.
        if (result.isError()) Logger::warning(u"onUsersSelected failed: "_s + result.toString(), kUserSelectionTag);
    }
    return true;
}

QVariant UserSelectionModel::data(const QModelIndex &index, int role) const
{
    // Roles below FirstExtraRole belong to the base model.
    if (role < FirstExtraRole) return UserListModel::data(index, role);
    const std::optional<UserModel> user = userAt(index.row());
    if (!index.isValid() || !user) return {};
    switch (role) {
    case SignatureRole:
        return user->signature.value_or(QString());
    case IsAllRole:
        return user->objectId == QLatin1StringView(kAllUserId);
    case SelectedRole:
        return isSelected(user->objectId);
    default:
        return {};
    }
}

QHash<int, QByteArray> UserSelectionModel::roleNames() const
{
    QHash<int, QByteArray> names = UserListModel::roleNames();
    names.insert(SignatureRole, "signature");
    names.insert(IsAllRole, "isAll");
    names.insert(SelectedRole, "selected");
    return names;
}

void UserSelectionModel::rebuild()
{
    const QString query = m_searchQuery.toLower();
    QList<UserModel> shown;
    const UserModel everybody = allUser();
    if (everybody.nickname.toLower().contains(query)) shown.append(everybody);
    for (const UserModel &user : std::as_const(m_users))
        if (user.nickname.toLower().contains(query)) shown.append(user);
    setUsers(shown);
}

bool UserSelectionModel::isSelected(const QString &id) const
{
    // Compared by id, so a chosen copy still matches after the candidates were replaced.
    return std::any_of(m_selectedUsers.cbegin(), m_selectedUsers.cend(),
                       [&id](const UserModel &user) { return user.objectId == id; });
}

void UserSelectionModel::selectionDidChange()
{
    // One tap can change several rows, as when everybody replaces named users, so the whole range
    // is announced. An empty list has no last row to name.
    if (count() > 0) emit dataChanged(index(0), index(count() - 1), {SelectedRole});
    emit selectionChanged();
}
