import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The friend requests the user sent and received, newest update first, kept
// current by the contact store; a signed-out user is sent to sign in.
Rectangle {
    id: page

    readonly property alias controller: controller

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "新的朋友"

    LoginStatusCheck {
        objectName: "loginStatusCheck"
    }

    NewFriendsController {
        id: controller

        objectName: "newFriendsController"
    }

    Component {
        id: messagesDialog

        FriendApplyMessagesDialog {}
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "新的朋友"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                objectName: "friendAppliesEmpty"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: controller.model.count === 0
                icon: "personAdd"
                iconSize: 64
                message: "暂无新的好友申请"
            }

            ListView {
                objectName: "friendApplyList"
                anchors.fill: parent
                visible: controller.model.count > 0
                clip: true
                model: controller.model
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: "好友申请列表"

                delegate: FriendApplyTile {
                    id: row

                    required property int index

                    width: ListView.view.width
                    openCallback: () => controller.open(requestId)
                    acceptCallback: () => controller.accept(requestId)
                    rejectCallback: () => controller.reject(requestId)
                    moreCallback: () => DialogUtils.showDialog(page, messagesDialog, true,
                                                               {entries: controller.messageEntries(requestId)})

                    Rectangle {
                        visible: row.index < row.ListView.view.count - 1
                        anchors.left: parent.left
                        anchors.leftMargin: 70
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: ThemeExtensions.dividerColor
                    }
                }

                ScrollBar.vertical: ScrollBar {}
            }
        }
    }
}
