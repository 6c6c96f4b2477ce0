import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The messages tab: the connection status as its title, the notification
// bell and the "+" menu; the search entry, the device and announcement hints;
// then the conversations as the chat store orders them.
Rectangle {
    id: page

    // Room kept free at the bottom for the narrow layout's floating tab bar.
    property real bottomPadding: 0
    readonly property alias controller: controller

    color: ThemeExtensions.surfaceColor
    Accessible.role: Accessible.Pane
    Accessible.name: "消息"

    LoginStatusCheck {}

    ConversationListController {
        id: controller

        objectName: "conversationListController"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: page.bottomPadding
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "消息"
            leading: Component {
                NotificationCenterEntry {}
            }
            titleWidget: Component {
                ConnectionStatusIndicator {
                    objectName: "connectionStatusIndicator"
                    status: controller.connectionStatus
                    onRetry: controller.retryConnection()
                }
            }
            actions: [
                ChatMenuButton {
                    showGroupChat: true
                    showAddFriend: true
                    showScan: true
                }
            ]
        }

        CommonSearchBar {
            objectName: "conversationSearchBar"
            Layout.fillWidth: true
            tapCallback: () => controller.toggleSidePage("/global-search")
        }

        MultiDeviceHint {
            objectName: "multiDeviceHint"
            Layout.fillWidth: true
            visible: controller.showMultiDeviceHint
            deviceCount: controller.deviceCount
            tapCallback: () => controller.toggleSidePage("/device-management")
        }

        AnnouncementHint {
            objectName: "announcementHint"
            Layout.fillWidth: true
            unreadCount: controller.announcementUnreadCount
            onClicked: controller.toggleSidePage("/announcement-list")
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                objectName: "conversationsEmpty"
                anchors.centerIn: parent
                visible: controller.isEmpty
                icon: "chatBubbleOutline"
                message: "暂无会话"
            }

            ListView {
                id: list

                objectName: "conversationList"
                anchors.fill: parent
                visible: !controller.isEmpty
                clip: true
                model: controller.model
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                Accessible.role: Accessible.List
                Accessible.name: "会话列表"

                delegate: ConversationTile {
                    width: ListView.view.width
                    controller: page.controller
                }
                onContentYChanged: controller.handleScroll(contentHeight - height - (contentY - originY))

                ScrollBar.vertical: ScrollBar {}
            }
        }
    }
}
