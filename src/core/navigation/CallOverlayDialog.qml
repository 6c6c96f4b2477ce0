import QtQuick
import Brevant

// A dialog in the call overlay layer, so that it stays above the call
// screens: a dark barrier over the whole window and the caller's content
// centred on it. The content closes it with ModalRoute.close(result).
ModalRoute {
    id: route

    anchors.fill: parent
    contentSlot: slot

    NumberAnimation on opacity {
        from: 0
        to: 1
        duration: 150
    }

    Rectangle {
        objectName: "barrier"
        anchors.fill: parent
        color: ThemeExtensions.barrierColor

        MouseArea {
            anchors.fill: parent
            onClicked: route.dismissFromBarrier()
        }
    }

    // Takes the taps on the dialog itself, so they never reach the barrier.
    MouseArea {
        id: slot

        objectName: "dialogSlot"
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
