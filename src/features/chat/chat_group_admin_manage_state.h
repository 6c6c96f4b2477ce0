#pragma once

#include "features/chat/group_admin_page_state.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

// The administrators page ("/group-admin-manage"): the group's
// administrators, at most kAdminLimit, and for the owner adding and removing
// them. The page loads its two lists (administrators, and the members who
// may become one) once when it starts and then changes them itself after
// each change the server took.
class ChatGroupAdminManageState : public GroupAdminPageState
{
    Q_OBJECT
    QML_ELEMENT
    // UserModel values, in member-list order.
    Q_PROPERTY(QVariantList admins READ qmlAdmins NOTIFY listsChanged)
    Q_PROPERTY(QVariantList candidates READ qmlCandidates NOTIFY listsChanged)
    Q_PROPERTY(int adminCount READ adminCount NOTIFY listsChanged)
    Q_PROPERTY(int adminLimit READ adminLimit CONSTANT)
    Q_PROPERTY(bool isOwner READ isCurrentUserOwner NOTIFY storeChanged)

public:
    explicit ChatGroupAdminManageState(QQuickItem *parent = nullptr);
    ~ChatGroupAdminManageState() override;

    const QList<UserModel> &admins() const { return m_admins; }
    const QList<UserModel> &candidates() const { return m_candidates; }
    QVariantList qmlAdmins() const;
    QVariantList qmlCandidates() const;
    int adminCount() const { return int(m_admins.size()); }
    static int adminLimit() { return kAdminLimit; }
    // The owner as the chat store holds the group now, else as the page got it.
    bool isCurrentUserOwner() const;

    // Offers the candidates in a user list; "暂无成员可添加为管理员" without any.
    Q_INVOKABLE void navigateToAddAdminPage();
    // A tap on `user` (a UserModel) in that list.
    Q_INVOKABLE void addAdmin(const QVariant &user);
    // Asks, then takes the administrator `userId` out.
    Q_INVOKABLE void confirmRemoveAdmin(const QString &userId);

signals:
    void listsChanged();

protected:
    void started() override;

private:
    QCoro::Task<> loadAdminsAndMembers();
    QCoro::Task<> addAdminToGroup(UserModel user);
    QCoro::Task<> removeAdmin(UserModel admin);

    QList<UserModel> m_admins;
    QList<UserModel> m_candidates;
};
