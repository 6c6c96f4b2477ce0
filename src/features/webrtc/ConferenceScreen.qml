import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The full-window view of a group call: the room's name, the button that
// ends the conference (for its host) or leaves it, and the one that shrinks
// it to the floating window.
FocusScope {
    id: screen

    // The conference's RoomInfo.
    property var roomInfo
    // The local user hosts the conference.
    property bool isHost: false

    signal endCall
    signal minimize

    focus: true

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    CallActionButton {
        objectName: "minimizeButton"
        x: 16
        y: 16
        text: "最小化"
        showLabel: false
        iconName: "minimize"
        discSize: 40
        fillColor: Qt.rgba(1, 1, 1, 0.2)
        iconColor: "white"
        onClicked: screen.minimize()
    }

    Label {
        objectName: "roomName"
        anchors.centerIn: parent
        width: parent.width - 64
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        // A room without a name shows its id.
        text: !screen.roomInfo ? "" : screen.roomInfo.name.length > 0 ? screen.roomInfo.name : screen.roomInfo.roomId
        color: "white"
        font.pixelSize: Math.round(ThemeExtensions.fontSizeXL)
        font.bold: true
    }

    CallActionButton {
        objectName: "endCallButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        text: screen.isHost ? "结束会议" : "离开会议"
        iconName: "callEnd"
        fillColor: ThemeExtensions.theme.colorScheme.error
        iconColor: "white"
        onClicked: screen.endCall()
    }
}
