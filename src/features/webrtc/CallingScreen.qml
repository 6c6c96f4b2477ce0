import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The full-window view of a one-to-one call, for the caller while the call
// is placed and for both sides once it is connected: the other party's
// name, the state with the talk time, the hang-up button, and the button
// that shrinks the call to the floating window.
FocusScope {
    id: screen

    // The current CallSession.
    property var session
    // Moves once a second, so that the talk time does too.
    property int tick: 0

    signal endCall
    signal minimize

    focus: true

    Timer {
        interval: 1000
        repeat: true
        running: screen.visible
        onTriggered: screen.tick++
    }

    Rectangle {
        anchors.fill: parent
        color: "#1E1E1E"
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

    Column {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 12

        Label {
            objectName: "peerName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: CallTexts.otherPartyName(screen.session)
            color: "white"
            font.pixelSize: 24
            font.bold: true
        }

        Label {
            objectName: "callStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: screen.tick >= 0 ? CallTexts.callingStatus(screen.session) : ""
            color: "#CCCCCC"
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }
    }

    CallActionButton {
        objectName: "endCallButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        text: "挂断"
        iconName: "callEnd"
        fillColor: ThemeExtensions.theme.colorScheme.error
        iconColor: "white"
        onClicked: screen.endCall()
    }
}
