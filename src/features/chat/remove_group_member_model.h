#pragma once

#include "features/chat/member_select_model.h"

#include <QtQml/qqmlregistration.h>
#include <QUrl>

// The state of the page that picks group members to remove: the member
// picker's list, search and choice, but the signed-in user is never listed
// (found through the view tree's providers at every filtering), a user's
// letter is the first character of its nickname, upper-cased (no pinyin:
// a Chinese character is its own letter; "#" for an empty nickname), and the
// strip shows only the chosen members the search lets through.
class RemoveGroupMemberModel : public MemberSelectModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RemoveGroupMemberModel(QObject *parent = nullptr);
    ~RemoveGroupMemberModel() override;

    // The page, pushed by URL with its "members" (UserModel values); it
    // completes with the chosen ids in the order they were chosen, or with
    // nothing on back.
    static QUrl pageUrl();

    // The letter of a nickname on this page.
    static QString groupKeyOf(const QString &nickname);

protected:
    bool isListed(const UserModel &user) const override;
    QList<MemberGroup> groupsOf(const QList<UserModel> &users) const override;
    QList<UserModel> stripUsers() const override;
};
