/*
 * Answers three questions for the member picker it extends: who may be listed, how the listed
 * users fall into lettered groups, and which chosen ones the strip shows. No state is kept here;
 * the answers come from the arguments, the signed-in account and the base's filtered list and
 * choice.
 */
#include "features/chat/remove_group_member_model.h"

#include "core/providers/app_providers.h"
#include "features/auth/auth_provider.h"
#include "features/contacts/contact_provider.h"

#include <QHash>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

RemoveGroupMemberModel::RemoveGroupMemberModel(QObject *parent)
    : MemberSelectModel(parent)
{
}

RemoveGroupMemberModel::~RemoveGroupMemberModel() = default;

QUrl RemoveGroupMemberModel::pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/chat/RemoveGroupMemberPage.qml"_s);
}

QString RemoveGroupMemberModel::groupKeyOf(const QString &nickname)
{
    if (nickname.isEmpty()) return u"#"_s;
    // A character outside the Basic Multilingual Plane is taken whole.
    const qsizetype length =
        nickname.size() > 1 && nickname.at(0).isHighSurrogate() && nickname.at(1).isLowSurrogate() ? 2 : 1;
    // "anna" and "Adam" both give "A", so they meet in one group.
    return nickname.first(length).toUpper();
}

bool RemoveGroupMemberModel::isListed(const UserModel &user) const
{
    AppProviders *providers = AppProviders::forEngine(qmlEngine(this));
    AuthProvider *auth = providers ? providers->auth() : nullptr;
    // With no providers or nobody signed in there is no own entry to leave out, so the user is
    // listed.
    if (!auth || !auth->currentUser()) return true;
    return user.objectId != auth->currentUser()->objectId;
}

QList<MemberGroup> RemoveGroupMemberModel::groupsOf(const QList<UserModel> &users) const
{
    QList<MemberGroup> groups;
    // Letter to position in `groups`; a position stays right when the list grows.
    QHash<QString, qsizetype> groupIndex;
    for (const UserModel &user : users) {
        const QString key = groupKeyOf(user.nickname);
        const auto found = groupIndex.constFind(key);
        if (found != groupIndex.cend()) {
            groups[*found].users.append(user);
            continue;
        }
        // The size before the append is the place the new group takes, so this line must come
        // first.
        groupIndex.insert(key, groups.size());
        groups.append({key, {user}});
    }
    return groups;
}

QList<UserModel> RemoveGroupMemberModel::stripUsers() const
{
    QList<UserModel> users;
    // The strip follows the order of the filtered list, not the order of choosing.
    for (const UserModel &user : filtered())
        if (isChosen(user.objectId)) users.append(user);
    return users;
}
