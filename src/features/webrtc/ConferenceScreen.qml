import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Brevant
import "conference_icon_paths.js" as ConferenceIcons

// The full-window view of a group call: the video grid (or, for a voice
// call, a tile per person), the header with the room and the people count,
// the participants panel, and the controls bar, which goes 5 s after it was
// shown or last used and comes back with a tap. Everything it shows comes
// from the call state through ConferenceScreenState; it never navigates.
FocusScope {
    id: screen

    // The conference's RoomInfo; its name is shown.
    property var roomInfo
    // The app-wide call state.
    property CallStateProvider callState
    // The screen's state, for tests.
    readonly property alias conference: conferenceState

    signal endCall
    signal minimize

    focus: true

    ConferenceScreenState {
        id: conferenceState

        objectName: "conferenceState"
        callState: screen.callState
        window: screen.Window.window
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    // A tap anywhere else shows or removes the controls bar.
    MouseArea {
        objectName: "conferenceTapArea"
        anchors.fill: parent
        onClicked: conferenceState.toggleControls()
    }

    Loader {
        objectName: "conferenceMedia"
        anchors.fill: parent
        sourceComponent: conferenceState.isVideo ? videoGrid : voiceView
    }

    Component {
        id: videoGrid

        Item {
            id: grid

            readonly property int tileCount: conferenceState.tiles.length + 1
            readonly property var layout: conferenceState.gridLayout(width, height, 0, tileCount)

            function rectAt(index) {
                const rects = grid.layout.rects;
                return index < rects.length ? rects[index] : Qt.rect(0, 0, 0, 0);
            }

            // The local user's tile comes first.
            Item {
                objectName: "localTile"
                readonly property rect cell: grid.rectAt(0)

                x: cell.x
                y: cell.y
                width: cell.width
                height: cell.height
                clip: true

                ConferenceTileBackground {
                    anchors.fill: parent
                    picture: localVideoLoader.item && localVideoLoader.item.visible
                             ? localVideoLoader.item.pictureRect : Qt.rect(0, 0, 0, 0)
                }

                Loader {
                    id: localVideoLoader

                    anchors.fill: parent
                    active: conferenceState.hasLocalVideo
                    sourceComponent: CallVideoView {
                        objectName: "localVideo"
                        visible: conferenceState.localVideoShown
                        renderer: conferenceState.localRenderer
                        cover: false
                        mirror: conferenceState.isFrontCamera
                        smoothScaling: false
                        accessibleName: "我"
                    }
                }

                Column {
                    anchors.centerIn: parent
                    visible: !conferenceState.localVideoShown
                    spacing: 8

                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon: ConferenceIcons.icon("videocamOff")
                        color: "#9E9E9E"
                        size: 40
                    }

                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: conferenceState.isCameraOff
                        text: "摄像头已关闭"
                        color: "#9E9E9E"
                        font.pixelSize: 14
                    }
                }

                ConferenceMediaBadge {
                    x: 6
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
                    maximumWidth: parent.width - 12
                    muted: conferenceState.isMuted
                    cameraOff: conferenceState.isCameraOff
                    host: conferenceState.isHost
                    name: "我"
                }
            }

            Repeater {
                model: conferenceState.tiles.length

                Item {
                    id: tile

                    required property int index
                    readonly property var entry: conferenceState.tiles[index] ?? ({})
                    readonly property rect cell: grid.rectAt(index + 1)

                    objectName: "remoteTile_" + (entry.id ?? "")
                    x: cell.x
                    y: cell.y
                    width: cell.width
                    height: cell.height
                    clip: true

                    ConferenceTileBackground {
                        anchors.fill: parent
                        picture: remoteVideoLoader.item ? remoteVideoLoader.item.pictureRect : Qt.rect(0, 0, 0, 0)
                    }

                    Loader {
                        id: remoteVideoLoader

                        anchors.fill: parent
                        active: tile.entry.showVideo === true
                        sourceComponent: CallVideoView {
                            renderer: tile.entry.renderer ?? null
                            cover: false
                            smoothScaling: false
                            accessibleName: tile.entry.displayName ?? ""
                        }
                    }

                    Column {
                        anchors.centerIn: parent
                        visible: tile.entry.showVideo !== true
                        spacing: 8

                        ConferenceAvatar {
                            anchors.horizontalCenter: parent.horizontalCenter
                            radius: 30
                            avatar: tile.entry.avatar ?? ""
                            name: tile.entry.displayName ?? ""
                        }

                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, tile.width - 24)
                            text: tile.entry.displayName ?? ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: "white"
                            font.pixelSize: 14
                        }
                    }

                    ConferenceMediaBadge {
                        x: 6
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 6
                        maximumWidth: parent.width - 12
                        muted: tile.entry.isMuted === true
                        cameraOff: tile.entry.isCameraOff === true
                        host: tile.entry.isHost === true
                        name: tile.entry.displayName ?? ""
                    }
                }
            }
        }
    }

    Component {
        id: voiceView

        Item {
            id: voice

            // As many 96-wide tiles per row as fit, 28 apart; the rows centred.
            readonly property int perRow: Math.max(1, Math.min(conferenceState.tiles.length + 1,
                                                                Math.floor((width - 32 + 28) / (96 + 28))))

            Flow {
                objectName: "voiceTiles"
                anchors.centerIn: parent
                width: voice.perRow * 96 + (voice.perRow - 1) * 28
                spacing: 28

                ConferenceVoiceTile {
                    objectName: "localVoiceTile"
                    name: conferenceState.localName + " (我)"
                    avatarName: conferenceState.localName
                    avatar: conferenceState.localAvatar
                    muted: conferenceState.isMuted
                    host: conferenceState.isHost
                }

                Repeater {
                    model: conferenceState.tiles

                    ConferenceVoiceTile {
                        required property var modelData

                        name: modelData.displayName
                        avatarName: modelData.displayName
                        avatar: modelData.avatar
                        muted: modelData.isMuted
                        host: modelData.isHost
                    }
                }
            }
        }
    }

    ConferenceParticipantsPanel {
        objectName: "participantsPanel"
        visible: conferenceState.showParticipants
        x: parent.width - width - 16
        y: 60
        rows: conferenceState.panelRows
    }

    // The header stays while the controls come and go.
    Item {
        id: header

        width: parent.width
        height: 64

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.7) }
                GradientStop { position: 1; color: "transparent" }
            }
        }

        CallActionButton {
            objectName: "minimizeButton"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "最小化"
            showLabel: false
            iconName: ConferenceIcons.icon("arrowBack")
            discSize: 40
            fillColor: "transparent"
            iconColor: "white"
            onClicked: {
                conferenceState.resetControlsHideTimer();
                screen.minimize();
            }
        }

        Column {
            anchors.left: parent.left
            anchors.leftMargin: 64
            anchors.right: parent.right
            anchors.rightMargin: 64
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Label {
                objectName: "roomName"
                width: parent.width
                text: screen.roomInfo ? screen.roomInfo.name : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                font.bold: true
            }

            Label {
                objectName: "participantCount"
                width: parent.width
                text: conferenceState.countText
                color: "#DDDDDD"
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }
        }

        CallActionButton {
            objectName: "participantsButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "参会人员"
            showLabel: false
            iconName: "people"
            discSize: 40
            fillColor: "transparent"
            iconColor: "white"
            onClicked: conferenceState.toggleParticipants()
        }
    }

    Item {
        id: controlsBar

        objectName: "controlsBar"
        visible: conferenceState.showControls
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: controls.implicitHeight + 48

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.75) }
            }
        }

        // Absorbs taps between the buttons, so that they do not reach the tap area.
        MouseArea {
            anchors.fill: parent
        }

        RowLayout {
            id: controls

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24

            CallActionButton {
                objectName: "muteButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                text: conferenceState.isMuted ? "取消静音" : "静音"
                iconName: ConferenceIcons.icon(conferenceState.isMuted ? "micOff" : "mic")
                fillColor: conferenceState.isMuted ? Qt.rgba(1, 1, 1, 0.45) : "white"
                onClicked: conferenceState.toggleMute()
            }

            CallActionButton {
                objectName: "cameraButton"
                visible: conferenceState.isVideo
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                text: conferenceState.isCameraOff ? "打开摄像头" : "关闭摄像头"
                iconName: ConferenceIcons.icon(conferenceState.isCameraOff ? "videocamOff" : "videocam")
                fillColor: conferenceState.isCameraOff ? Qt.rgba(1, 1, 1, 0.45) : "white"
                onClicked: conferenceState.toggleCamera()
            }

            CallActionButton {
                objectName: "speakerButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                text: conferenceState.isSpeakerOn ? "扬声器" : "听筒"
                iconName: ConferenceIcons.icon(conferenceState.isSpeakerOn ? "volumeUp" : "volumeOff")
                onClicked: conferenceState.toggleSpeaker()
            }

            CallActionButton {
                objectName: "endCallButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                text: conferenceState.endText
                iconName: "callEnd"
                fillColor: "#F44336"
                iconColor: "white"
                onClicked: {
                    conferenceState.resetControlsHideTimer();
                    screen.endCall();
                }
            }
        }
    }
}
