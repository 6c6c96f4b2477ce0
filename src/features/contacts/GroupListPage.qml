import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The group conversations the chat store holds, in its order; a tap opens
// the group's chat.
Rectangle {
    id: page

    readonly property alias controller: controller

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "群聊"

    LoginStatusCheck {
        objectName: "loginStatusCheck"
    }

    GroupListController {
        id: controller

        objectName: "groupListController"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "群聊"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                objectName: "groupsEmpty"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: controller.model.count === 0
                icon: "people"
                iconSize: 64
                message: "暂无群聊"
            }

            ListView {
                objectName: "groupList"
                anchors.fill: parent
                visible: controller.model.count > 0
                clip: true
                model: controller.model
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: "群聊列表"

                delegate: GroupTile {
                    required property var conversation
                    required property int index

                    width: ListView.view.width
                    showDivider: index < ListView.view.count - 1
                    tapCallback: () => controller.open(conversation)
                }

                ScrollBar.vertical: ScrollBar {}
            }
        }
    }
}
