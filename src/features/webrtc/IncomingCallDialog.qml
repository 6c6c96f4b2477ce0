import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The card that rings on the callee's side: the caller's pulsing avatar and
// name, the kind of call and the state, with the reject and accept buttons.
// It fills the window and centres the card; it has no close button or
// timeout of its own and goes when the call layer stops showing it.
FocusScope {
    id: dialog

    // The ringing CallSession.
    property var session
    // Set by the first accept and never cleared, so that a second press (or
    // a press after a failed answer) does nothing; reject still acts.
    property bool isAccepting: false
    // The pulse, 0 to 1 and back, eased; the avatar's scale (1.0 to 1.1) and
    // its glow's opacity (0.7 to 1.0) follow it.
    property real pulse: 0
    readonly property real avatarScale: 1.0 + 0.1 * pulse
    readonly property real glowOpacity: 0.7 + 0.3 * pulse

    readonly property string callerName: dialog.session ? dialog.session.callerName : ""

    signal accept
    signal reject

    focus: true

    function acceptOnce() {
        if (isAccepting)
            return;
        isAccepting = true;
        dialog.accept();
    }

    SequentialAnimation on pulse {
        objectName: "pulseAnimation"
        running: dialog.visible
        loops: Animation.Infinite

        NumberAnimation {
            from: 0
            to: 1
            duration: 1500
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            from: 1
            to: 0
            duration: 1500
            easing.type: Easing.InOutQuad
        }
    }

    Rectangle {
        id: card

        objectName: "incomingCallCard"
        anchors.centerIn: parent
        width: 320
        height: column.implicitHeight + 48
        radius: ThemeExtensions.radiusXLarge
        color: ThemeExtensions.surfaceColor
        // A screen reader announces the ringing call by this name.
        Accessible.role: Accessible.Dialog
        Accessible.name: callerNameLabel.text + " " + callKind.text

        Column {
            id: column

            x: 24
            y: 24
            width: parent.width - 48
            spacing: 8

            // Room for the glow at the top of the pulse.
            Item {
                width: parent.width
                height: 136

                Item {
                    objectName: "pulsingAvatar"
                    anchors.centerIn: parent
                    width: 100
                    height: 100
                    scale: dialog.avatarScale

                    // The glow: a soft ring of the primary colour around the avatar.
                    Rectangle {
                        objectName: "avatarGlow"
                        anchors.centerIn: parent
                        width: parent.width + 16
                        height: width
                        radius: width / 2
                        color: "transparent"
                        border.width: 8
                        border.color: Qt.alpha(ThemeExtensions.primaryColor, 0.35)
                        opacity: dialog.glowOpacity
                    }

                    CallPartyAvatar {
                        anchors.fill: parent
                        avatar: dialog.session ? dialog.session.callerAvatar : ""
                        name: dialog.callerName
                        letterSize: 44
                        letterColor: ThemeExtensions.primaryColor
                        fillColor: Qt.alpha(ThemeExtensions.primaryColor, 0.12)
                    }
                }
            }

            Label {
                id: callerNameLabel

                objectName: "callerName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: dialog.callerName
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeXL)
                font.bold: true
            }

            Label {
                id: callKind

                objectName: "callKind"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: CallTexts.callRequest(dialog.session)
                color: ThemeExtensions.textSecondary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
            }

            Label {
                objectName: "callState"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: CallTexts.incomingState(dialog.session)
                color: ThemeExtensions.primaryColor
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }

            Item {
                width: parent.width
                height: 16
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 96

                CallActionButton {
                    objectName: "rejectButton"
                    text: "拒绝"
                    iconName: "callEnd"
                    discSize: 60
                    fillColor: "#F44336"
                    iconColor: "white"
                    labelColor: ThemeExtensions.textPrimary
                    onClicked: dialog.reject()
                }

                CallActionButton {
                    objectName: "acceptButton"
                    text: "接听"
                    iconName: CallTexts.isVideo(dialog.session) ? "video" : "phone"
                    discSize: 60
                    fillColor: "#4CAF50"
                    iconColor: "white"
                    labelColor: ThemeExtensions.textPrimary
                    onClicked: dialog.acceptOnce()
                }
            }
        }
    }
}
