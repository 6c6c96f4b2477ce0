import QtQuick
import Brevant

// The modal layer a message menu stands in: a transparent barrier over the
// whole window that closes the menu when tapped beside the card, and the
// card fading in above it.
ModalRoute {
    id: route

    anchors.fill: parent
    contentSlot: slot

    NumberAnimation on opacity {
        from: 0
        to: 1
        duration: 120
    }

    MouseArea {
        objectName: "messageMenuBarrier"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        Accessible.role: Accessible.Button
        Accessible.name: "关闭菜单"
        Accessible.onPressAction: route.dismissFromBarrier()
        onClicked: route.dismissFromBarrier()
    }

    Item {
        id: slot

        anchors.fill: parent
    }
}
