import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The group's administrators, at most three; the owner adds and removes them.
Rectangle {
    id: page

    // The group's ConversationModel (the route's argument).
    property var model

    color: ThemeExtensions.backgroundColor

    ChatGroupAdminManageState {
        id: admins

        objectName: "groupAdminState"
        conversation: page.model
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "管理员设置"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ProgressRing {
                objectName: "groupAdminBusy"
                anchors.centerIn: parent
                width: 32
                height: 32
                color: ThemeExtensions.primaryColor
                visible: admins.busy
            }

            Flickable {
                objectName: "groupAdminList"
                anchors.fill: parent
                visible: !admins.busy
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
                        objectName: "adminSectionTitle"
                        text: "当前管理员 (" + admins.adminCount + "/" + admins.adminLimit + ")"
                    }

                    GroupSectionCard {
                        Item {
                            objectName: "noAdmins"
                            visible: admins.adminCount === 0
                            width: parent.width
                            height: visible ? 64 : 0

                            Label {
                                anchors.centerIn: parent
                                text: "暂无管理员"
                                color: ThemeExtensions.textTertiary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                            }
                        }

                        Repeater {
                            model: admins.admins

                            delegate: Item {
                                id: row

                                required property var modelData
                                required property int index

                                objectName: "adminRow_" + modelData.objectId
                                width: parent.width
                                implicitHeight: content.implicitHeight + 24

                                Rectangle {
                                    visible: row.index > 0
                                    x: 16
                                    width: parent.width - 16
                                    height: 1
                                    color: ThemeExtensions.dividerColor
                                }

                                RowLayout {
                                    id: content

                                    anchors.fill: parent
                                    anchors.leftMargin: 16
                                    anchors.rightMargin: 16
                                    anchors.topMargin: 12
                                    anchors.bottomMargin: 12
                                    spacing: 12

                                    AvatarView {
                                        Layout.preferredWidth: 40
                                        Layout.preferredHeight: 40
                                        avatar: row.modelData.avatar
                                        name: row.modelData.nickname
                                    }

                                    Label {
                                        Layout.fillWidth: true
                                        text: row.modelData.nickname
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: ThemeExtensions.textPrimary
                                        font.pixelSize: ThemeExtensions.titleLargeStyle.fontSize > 0
                                                        ? ThemeExtensions.titleLargeStyle.fontSize : 16
                                    }

                                    IconButton {
                                        objectName: "removeAdminButton"
                                        visible: admins.isOwner
                                        icon.name: "removeCircleOutline"
                                        icon.color: "#F44336"
                                        tooltip: "移除管理员"
                                        Accessible.role: Accessible.Button
                                        Accessible.name: "移除管理员 " + row.modelData.nickname
                                        onClicked: admins.confirmRemoveAdmin(row.modelData.objectId)
                                    }
                                }
                            }
                        }
                    }

                    AppButton {
                        objectName: "addAdminButton"
                        Layout.topMargin: 24
                        visible: admins.isOwner && admins.adminCount < admins.adminLimit
                        variant: AppButton.Primary
                        text: "添加管理员"
                        pressedCallback: () => admins.navigateToAddAdminPage()
                        Accessible.name: text
                    }

                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: 16
                        horizontalAlignment: Text.AlignHCenter
                        text: "最多可设置3名管理员"
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                    }
                }
            }
        }
    }
}
