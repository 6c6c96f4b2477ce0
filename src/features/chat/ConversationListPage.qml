import QtQuick
import QtQuick.Layouts
import Brevant

// The messages tab: the connection status as its title, the "+" menu, and
// the hint that other devices are signed in.
TabPageScaffold {
    id: page

    title: "消息"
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

    ConversationListController {
        id: controller

        objectName: "conversationListController"
    }

    MultiDeviceHint {
        objectName: "multiDeviceHint"
        Layout.fillWidth: true
        visible: controller.showMultiDeviceHint
        deviceCount: controller.deviceCount
    }
}
