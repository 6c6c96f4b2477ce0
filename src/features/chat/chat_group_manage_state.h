#pragma once

#include "features/chat/group_admin_page_state.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

// The group management page ("/group-manage"): the group's shared switches
// (joining by QR code, who may rename the group) for everyone, and for the
// owner the transfer of ownership and the dismissal of the group. The owner
// is the group's creator record (`info.userId`) of the page's own
// conversation, which does not change while the page is open.
class ChatGroupManageState : public GroupAdminPageState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOwner READ isCurrentUserOwner NOTIFY storeChanged)
    Q_PROPERTY(bool allowQrCodeJoin READ allowQrCodeJoin NOTIFY storeChanged)
    Q_PROPERTY(bool onlyAdminCanRename READ onlyAdminCanRename NOTIFY storeChanged)

public:
    explicit ChatGroupManageState(QQuickItem *parent = nullptr);
    ~ChatGroupManageState() override;

    bool isCurrentUserOwner() const;
    // The stored setting: the chat store's copy of the group, else the page's.
    bool allowQrCodeJoin() const { return displayedInfo().allowQrCodeJoin; }
    bool onlyAdminCanRename() const { return displayedInfo().onlyAdminCanRename; }

    // Asks the server to set the switch `key` ("allowQrCodeJoin" or
    // "onlyAdminCanRename"); the switch follows once the store holds it.
    Q_INVOKABLE void updateGroupSetting(const QString &key, bool value);
    // Offers every member but the user as the new owner.
    Q_INVOKABLE void navigateToTransferOwnerPage();
    Q_INVOKABLE void navigateToAdminManage();
    Q_INVOKABLE void showDissolveGroupDialog();
    // A tap on `user` (a UserModel) in the new-owner list.
    Q_INVOKABLE void confirmTransferOwner(const QVariant &user);

protected:
    void started() override;

private:
    ConversationInfo displayedInfo() const;
    QCoro::Task<> updateSetting(QString key, bool value);
    QCoro::Task<> transferOwner(UserModel user);
    QCoro::Task<> dismissGroup();
};
