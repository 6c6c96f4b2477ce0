import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The full-window view of a one-to-one call, for the caller while the call
// is placed and rung and for both sides once it is connected. A voice call
// shows the other party's avatar, name and status; a video call shows the
// other party's video (or their avatar until it comes) with the local
// preview in the top right corner. Below, the call controls, which a video
// call hides a while after it connects and a tap on the video brings back;
// in the top left, the button that shrinks the call to the floating window.
// The call layer decides when the screen shows: it never closes itself.
FocusScope {
    id: screen

    // The current CallSession.
    property var session
    // The app-wide call state: live switches, streams and errors.
    property CallStateProvider callState
    readonly property alias state: screenState

    signal endCall
    signal minimize

    focus: true

    CallingScreenState {
        id: screenState

        objectName: "callingScreenState"
        callState: screen.callState
        session: screen.session
    }

    Rectangle {
        objectName: "callBackdrop"
        anchors.fill: parent
        // The peer's picture, cropped to the window, hides all of it.
        visible: !(screenState.isVideo && screenState.hasRemoteVideo
                   && screenState.remoteRenderer.showingPicture)
        color: screenState.isVideo ? "black" : "#1E1E1E"
    }

    Loader {
        objectName: "callLayoutLoader"
        anchors.fill: parent
        sourceComponent: screenState.isVideo ? videoLayout : voiceLayout
    }

    Component {
        id: voiceLayout

        Item {
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, 480)
                spacing: 16

                CallPartyAvatar {
                    objectName: "partyAvatar"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 150
                    Layout.preferredHeight: 150
                    avatar: screenState.otherPartyAvatar
                    name: screenState.otherPartyName
                    letterSize: 64
                }

                Label {
                    objectName: "peerName"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: screenState.otherPartyName
                    color: "white"
                    font.pixelSize: 24
                    font.bold: true
                }

                Label {
                    objectName: "callStatus"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screenState.statusText
                    color: "#BDBDBD"
                    font.pixelSize: 16
                }
            }
        }
    }

    Component {
        id: videoLayout

        Item {
            // A tap anywhere on the video shows or hides the controls.
            TapHandler {
                onTapped: screenState.toggleControls()
            }

            CallVideoView {
                objectName: "remoteVideo"
                anchors.fill: parent
                // Kept when hidden: its sink is the remote renderer's.
                visible: screenState.hasRemoteVideo
                renderer: screenState.remoteRenderer
                cover: true
                accessibleName: screenState.otherPartyName + " 的视频"
            }

            ColumnLayout {
                objectName: "remoteVideoPlaceholder"
                anchors.centerIn: parent
                visible: !screenState.hasRemoteVideo
                spacing: 16

                CallPartyAvatar {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 110
                    Layout.preferredHeight: 110
                    avatar: screenState.otherPartyAvatar
                    name: screenState.otherPartyName
                    letterSize: 44
                }

                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    running: parent.visible
                }
            }

            Item {
                objectName: "localPreview"
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 60
                width: 120
                height: 160
                clip: true

                Rectangle {
                    objectName: "localPreviewBox"
                    anchors.fill: parent
                    // The camera's picture, cropped to the box, hides all of it.
                    visible: !(localVideo.visible && screenState.localRenderer.showingPicture)
                    radius: 8
                    color: "#424242"
                }

                CallVideoView {
                    id: localVideo

                    objectName: "localVideo"
                    anchors.fill: parent
                    visible: screenState.renderersInitialized && screenState.hasLocalVideo
                    renderer: screenState.localRenderer
                    cover: true
                    mirror: screenState.isFrontCamera
                    accessibleName: "本地视频"
                }

                AppIcon {
                    objectName: "cameraOffIcon"
                    anchors.centerIn: parent
                    visible: screenState.renderersInitialized && !screenState.hasLocalVideo
                    icon: "M3 7 L15 7 L15 17 L3 17 Z M15 10 L21 7 L21 17 L15 14 Z M2 3 L22 21"
                    color: "white"
                    size: 32
                }
            }

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 150
                width: parent.width - 64
                spacing: 8

                Label {
                    objectName: "peerName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: screenState.otherPartyName
                    color: "white"
                    font.pixelSize: 24
                    font.bold: true
                }

                Label {
                    objectName: "callStatus"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: screenState.statusText
                    color: "#BDBDBD"
                    font.pixelSize: 16
                }
            }
        }
    }

    // The controls on a gradient that darkens towards the bottom.
    Rectangle {
        objectName: "callControls"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: controlRow.implicitHeight + 64
        visible: screenState.showControls
        gradient: Gradient {
            GradientStop {
                position: 0
                color: "transparent"
            }
            GradientStop {
                position: 1
                color: Qt.rgba(0, 0, 0, 0.7)
            }
        }

        RowLayout {
            id: controlRow

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 32

            Item { Layout.fillWidth: true }

            CallActionButton {
                objectName: "muteButton"
                text: screenState.isMuted ? "取消静音" : "静音"
                iconName: screenState.isMuted ? "micOff" : "mic"
                iconColor: "#212121"
                onClicked: screenState.toggleMute()
            }

            Item { Layout.fillWidth: true }

            CallActionButton {
                objectName: "cameraButton"
                visible: screenState.isVideo
                text: screenState.isCameraOff ? "打开摄像头" : "关闭摄像头"
                iconName: screenState.isCameraOff ? "videoOff" : "video"
                fillColor: screenState.isCameraOff ? Qt.rgba(1, 1, 1, 0.4) : "white"
                iconColor: "#212121"
                onClicked: screenState.toggleCamera()
            }

            Item {
                visible: screenState.isVideo
                Layout.fillWidth: true
            }

            CallActionButton {
                objectName: "speakerButton"
                text: screenState.isSpeakerOn ? "扬声器" : "听筒"
                iconName: screenState.isSpeakerOn ? "speaker" : "speakerOff"
                iconColor: "#212121"
                onClicked: screenState.toggleSpeaker()
            }

            Item { Layout.fillWidth: true }

            CallActionButton {
                objectName: "endCallButton"
                text: "挂断"
                iconName: "callEnd"
                fillColor: "#F44336"
                iconColor: "white"
                onClicked: screen.endCall()
            }

            Item { Layout.fillWidth: true }
        }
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
}
