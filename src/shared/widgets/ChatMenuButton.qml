import QtQuick
import Brevant

// The "+" menu as an app-bar action, without a badge: pages put it in their
// CommonAppBar's actions and set all three flags.
//     actions: [ChatMenuButton { showGroupChat: true; showAddFriend: true; showScan: true }]
AppBarAction {
    id: menuAction

    property bool showGroupChat: true
    property bool showAddFriend: true
    property bool showScan: true

    type: AppBarAction.Custom
    showBadge: false
    customWidget: Component {
        ChatMenuPopupButton {
            showGroupChat: menuAction.showGroupChat
            showAddFriend: menuAction.showAddFriend
            showScan: menuAction.showScan
        }
    }
}
