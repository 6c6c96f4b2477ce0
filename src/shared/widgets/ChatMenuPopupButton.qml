import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The "+" button of the conversation and contact lists and its menu:
// "发起群聊", "添加朋友" and "扫一扫", each shown by its flag. The chosen
// entry runs once the menu has closed (ChatMenuController says what each does).
// The icon follows the app bar: the primary text colour on the wide
// layout's surface, the page background on the narrow layout's theme colour.
IconButton {
    id: button

    property bool showGroupChat: true
    property bool showAddFriend: true
    property bool showScan: true

    // The entry picked while the menu is open; run when it has closed.
    property string chosen

    // One entry, 48 high; hidden it takes no room.
    component ChatMenuEntry: MenuItem {
        id: entry

        property string value
        property string iconName

        objectName: "chatMenuEntry_" + value
        height: visible ? 48 : 0
        implicitHeight: 48
        leftPadding: 16
        rightPadding: 16
        Accessible.onPressAction: button.choose(value)
        onTriggered: button.chosen = value

        contentItem: PopupMenuRow {
            icon: entry.iconName
            text: entry.text
        }

        background: Rectangle {
            color: entry.highlighted ? ThemeExtensions.backgroundColor : "transparent"
        }
    }

    function openMenu() {
        menu.popup(button, 0, button.height);
    }

    function choose(value) {
        chosen = value;
        menu.close();
    }

    padding: 12
    icon.name: "addCircleOutline"
    icon.width: 24
    icon.height: 24
    icon.color: ThemeProvider.isLandscape ? ThemeExtensions.textPrimary : ThemeExtensions.backgroundColor
    tooltip: "发起群聊、添加朋友、扫一扫"
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "更多"
    Accessible.description: tooltip
    onClicked: openMenu()

    ChatMenuController {
        id: controller

        objectName: "chatMenuController"
    }

    Menu {
        id: menu

        objectName: "chatMenu"
        onClosed: {
            const value = button.chosen;
            button.chosen = "";
            if (value.length > 0)
                controller.select(value);
        }

        background: Rectangle {
            implicitWidth: 160
            radius: 4
            color: ThemeExtensions.surfaceColor
            border.color: ThemeExtensions.dividerColor
        }

        ChatMenuEntry {
            value: "group_chat"
            iconName: "groupAdd"
            text: "发起群聊"
            visible: button.showGroupChat
        }

        ChatMenuEntry {
            value: "add_friend"
            iconName: "personAdd"
            text: "添加朋友"
            visible: button.showAddFriend
        }

        ChatMenuEntry {
            value: "scan"
            iconName: "qrScanner"
            text: "扫一扫"
            visible: button.showScan
        }
    }
}
