import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The card that rings on the callee's side: the caller's name, the kind of
// call and the state, with the reject and accept buttons. It fills the
// window and centres the card; it has no close button of its own and goes
// when the call layer stops showing it.
FocusScope {
    id: dialog

    // The ringing CallSession.
    property var session
    // Set by the first accept; later presses do nothing.
    property bool isAccepting: false

    signal accept
    signal reject

    focus: true

    function acceptOnce() {
        if (isAccepting)
            return;
        isAccepting = true;
        dialog.accept();
    }

    Rectangle {
        id: card

        objectName: "incomingCallCard"
        anchors.centerIn: parent
        width: 320
        height: column.implicitHeight + 48
        radius: ThemeExtensions.radiusXLarge
        color: ThemeExtensions.surfaceColor
        Accessible.role: Accessible.Dialog
        Accessible.name: callerName.text + " " + callKind.text

        Column {
            id: column

            x: 24
            y: 24
            width: parent.width - 48
            spacing: 8

            Label {
                id: callerName

                objectName: "callerName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: dialog.session ? dialog.session.callerName : ""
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
                    fillColor: ThemeExtensions.theme.colorScheme.error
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
