import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Group management: the group's shared switches for everyone; for the
// owner the transfer of ownership and the dismissal of the group; the
// administrators page for everyone.
Rectangle {
    id: page

    // The group's ConversationModel (the route's argument).
    property var model

    color: ThemeExtensions.backgroundColor

    ChatGroupManageState {
        id: manage

        objectName: "groupManageState"
        conversation: page.model
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "群管理"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ProgressRing {
                objectName: "groupManageBusy"
                anchors.centerIn: parent
                width: 32
                height: 32
                color: ThemeExtensions.primaryColor
                visible: manage.busy
            }

            Flickable {
                objectName: "groupManageList"
                anchors.fill: parent
                visible: !manage.busy
                clip: true
                contentHeight: body.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds

                ColumnLayout {
                    id: body

                    x: 16
                    y: 8
                    width: parent.width - 32
                    spacing: 0

                    GroupSectionTitle {
                        text: "群聊设置"
                    }

                    GroupSectionCard {
                        SettingsSwitchTile {
                            objectName: "allowQrCodeJoinSwitch"
                            title: "允许二维码进群"
                            value: manage.allowQrCodeJoin
                            changedCallback: value => manage.updateGroupSetting("allowQrCodeJoin", value)
                            Accessible.name: title
                        }

                        GroupSectionDivider {}

                        SettingsSwitchTile {
                            objectName: "onlyAdminCanRenameSwitch"
                            title: "仅群主/管理员可修改群聊名称"
                            value: manage.onlyAdminCanRename
                            changedCallback: value => manage.updateGroupSetting("onlyAdminCanRename", value)
                            Accessible.name: title
                        }
                    }

                    GroupSectionTitle {
                        text: "群管理操作"
                    }

                    GroupSectionCard {
                        ProfileListTile {
                            objectName: "transferOwnerRow"
                            visible: manage.isOwner
                            title: "群主转让"
                            background: Item {}
                            tapCallback: () => manage.navigateToTransferOwnerPage()
                            Accessible.name: title
                        }

                        GroupSectionDivider {
                            visible: manage.isOwner
                        }

                        ProfileListTile {
                            objectName: "adminManageRow"
                            title: "管理员设置"
                            background: Item {}
                            tapCallback: () => manage.navigateToAdminManage()
                            Accessible.name: title
                        }
                    }

                    AppButton {
                        objectName: "dissolveGroupButton"
                        Layout.topMargin: 24
                        visible: manage.isOwner
                        variant: AppButton.Destructive
                        text: "解散群聊"
                        pressedCallback: () => manage.showDissolveGroupDialog()
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
