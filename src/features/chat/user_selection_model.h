#pragma once

#include "core/models/user_model.h"
#include "features/chat/member_select_model.h"

#include <QJSValue>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

// The state of the mention picker ("/user-selection"): "所有人" (everybody,
// the pseudo-user "all") followed by the candidates, those whose nickname,
// lower-cased, contains the search query, lower-cased, and the users chosen,
// in the order they were tapped. Everybody and named users are never chosen
// together: choosing one kind drops the other.
//
// It takes the route's arguments as pushed: "users" (UserModel values) and
// "onUsersSelected" (a callable script value, such as a method of a QObject
// handed to the engine); setting them again keeps the choice.
//
// Roles: objectId, nickname, avatar, signature, isAll, selected.
class UserSelectionModel : public UserListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)

public:
    enum Role { SignatureRole = FirstExtraRole, IsAllRole, SelectedRole };

    static constexpr auto kAllUserId = "all";

    explicit UserSelectionModel(QObject *parent = nullptr);
    ~UserSelectionModel() override;

    // The pseudo-user that stands for every member of the group.
    static UserModel allUser();

    QVariant routeArguments() const { return m_routeArguments; }
    void setRouteArguments(const QVariant &arguments);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    int selectedCount() const { return int(m_selectedUsers.size()); }
    bool allSelected() const { return m_allSelected; }

    // Taps the user of `row`: everybody flips alone; a named user drops
    // everybody from the choice, then is chosen or unchosen.
    Q_INVOKABLE void toggle(int row);
    void toggleUserSelection(const UserModel &user);
    // The chosen users in tap order (UserModel values).
    Q_INVOKABLE QVariantList selectedUsers() const;
    // Hands the chosen users to the route's callback and answers true, so
    // that the page closes; answers false and calls nothing while none is chosen.
    Q_INVOKABLE bool confirmSelection();

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void routeArgumentsChanged();
    void searchQueryChanged();
    void selectionChanged();

private:
    void rebuild();
    bool isSelected(const QString &id) const;
    void selectionDidChange();

    QVariant m_routeArguments;
    QList<UserModel> m_users;
    QJSValue m_onUsersSelected;
    QString m_searchQuery;
    QList<UserModel> m_selectedUsers;
    bool m_allSelected = false;
};
