import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The small window that stands for a call while the user works elsewhere:
// a collapsed card (the other party, the talk time or the state, hang-up)
// or an expanded panel (header with collapse and full-screen buttons, the
// video preview or the avatar band, the call controls). It floats above the
// pages in its parent, can be dragged anywhere, and snaps to the nearer side
// edge when let go. FloatingCallState keeps the state and decides where it
// sits; this view only draws it.
Item {
    id: widget

    // The current CallSession.
    property var session
    // The app-wide call state: the streams and the media switches.
    property CallStateProvider callState
    property real topInset: 0
    property real bottomInset: 0

    readonly property bool isVideo: CallTexts.isVideo(session)
    readonly property string displayName: CallTexts.otherPartyName(session)
    readonly property string avatar: CallTexts.otherPartyAvatar(session)
    readonly property alias floatingState: floating

    signal endCall
    signal maximize

    x: floating.offset.x
    y: floating.offset.y
    width: floating.expanded ? 280 : 80
    height: panelLoader.item ? panelLoader.item.implicitHeight : 0

    FloatingCallState {
        id: floating

        objectName: "floatingCallState"
        callState: widget.callState
        session: widget.session
        area: widget.parent
        target: widget
        topInset: widget.topInset
        bottomInset: widget.bottomInset
    }

    // A label whose talk time ticks each second; nothing else is redrawn by it.
    component DurationLabel: Label {
        id: durationLabel

        property var session
        // The collapsed card shows the time only while connected.
        property bool connectedOnly: false
        property int tick: 0

        text: tick < 0 ? "" : connectedOnly ? CallTexts.floatingCardDuration(session) : CallTexts.floatingDuration(session)
        color: ThemeExtensions.primaryColor

        Timer {
            interval: 1000
            repeat: true
            running: durationLabel.visible
            onTriggered: durationLabel.tick++
        }
    }

    // The other party's picture in a circle of the primary colour, or the
    // placeholder letter when there is none or it fails to load.
    component CallAvatar: Rectangle {
        id: avatarView

        property string avatar
        property string name
        property int letterSize: 20

        radius: width / 2
        color: ThemeExtensions.primaryColor
        Accessible.ignored: true

        Component {
            id: letter

            Label {
                text: ImageSources.avatarPlaceholderText(avatarView.name)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: ThemeExtensions.theme.colorScheme.onPrimary
                font.pixelSize: avatarView.letterSize
                font.bold: true
            }
        }

        Loader {
            anchors.fill: parent
            sourceComponent: avatarView.avatar.length > 0 ? picture : letter
        }

        Component {
            id: picture

            MImage {
                mode: MImage.Network
                url: avatarView.avatar
                imageWidth: avatarView.width
                imageHeight: avatarView.height
                fit: Image.PreserveAspectCrop
                cache: true
                borderRadius: avatarView.width / 2
                errorWidget: letter
            }
        }
    }

    // A soft shadow under a panel, a little lower than the panel itself.
    component PanelShadow: Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -4
        anchors.leftMargin: -1
        anchors.rightMargin: -1
        z: -1
        color: Qt.rgba(0, 0, 0, 0.1)
    }

    // A 44 disc without a label: its text is its accessible name and tooltip.
    component ControlButton: CallActionButton {
        id: control

        // SVG path data on a 24 grid; `crossed` draws a slash over it.
        property string glyph
        property bool crossed: false

        showLabel: false
        discSize: 44
        fillColor: "#EEEEEE"
        iconColor: "#303133"

        AppIcon {
            anchors.centerIn: parent
            icon: control.glyph
            color: control.iconColor
            size: control.discSize / 2
        }

        AppIcon {
            anchors.centerIn: parent
            visible: control.crossed
            icon: "M4 4 L20 20"
            color: control.iconColor
            size: control.discSize / 2
        }
    }

    // The window's background and its one drag target: a tap on it (not on a
    // button) expands the card, or flips the controls on the video preview.
    MouseArea {
        id: dragArea

        property point lastScenePoint
        property point pressScenePoint
        property bool wasDrag: false

        anchors.fill: parent
        preventStealing: true

        onPressed: mouse => {
            lastScenePoint = mapToItem(null, mouse.x, mouse.y);
            pressScenePoint = lastScenePoint;
            wasDrag = false;
        }
        onPositionChanged: mouse => {
            const scenePoint = mapToItem(null, mouse.x, mouse.y);
            const dx = scenePoint.x - lastScenePoint.x;
            const dy = scenePoint.y - lastScenePoint.y;
            lastScenePoint = scenePoint;
            floating.dragUpdate(dx, dy);
        }
        onReleased: {
            // A press that travelled is no tap, even when it never moved the window.
            wasDrag = floating.dragging || Math.abs(lastScenePoint.x - pressScenePoint.x) >= Qt.styleHints.startDragDistance
                    || Math.abs(lastScenePoint.y - pressScenePoint.y) >= Qt.styleHints.startDragDistance;
            floating.dragEnd();
        }
        onCanceled: floating.dragEnd()
        onClicked: mouse => {
            if (wasDrag)
                return;
            if (!floating.expanded) {
                floating.toggleExpand();
                return;
            }
            const preview = panelLoader.item ? panelLoader.item.preview : null;
            if (preview && preview.contains(mapToItem(preview, mouse.x, mouse.y)))
                floating.toggleControls();
        }
    }

    Loader {
        id: panelLoader

        objectName: "floatingPanelLoader"
        width: parent.width
        sourceComponent: floating.expanded ? expandedPanel : collapsedCard
    }

    Component {
        id: collapsedCard

        Rectangle {
            id: card

            objectName: "floatingCollapsedCard"
            readonly property Item preview: null

            implicitWidth: 80
            implicitHeight: 120
            radius: 12
            color: ThemeExtensions.surfaceColor
            border.color: ThemeExtensions.dividerColor

            // The card itself is the expand button for the keyboard and screen readers.
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "展开"
            Accessible.description: widget.displayName
            Accessible.onPressAction: floating.toggleExpand()
            Keys.onSpacePressed: floating.toggleExpand()
            Keys.onReturnPressed: floating.toggleExpand()
            Keys.onEnterPressed: floating.toggleExpand()

            PanelShadow {
                radius: card.radius
            }

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: "transparent"
                border.width: card.activeFocus ? 2 : 0
                border.color: ThemeExtensions.primaryColor
            }

            Column {
                anchors.fill: parent
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: (height - avatarCircle.height - nameLabel.height - lineBox.height - hangUp.height) / 3

                CallAvatar {
                    id: avatarCircle

                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40
                    height: 40
                    avatar: widget.avatar
                    name: widget.displayName
                    letterSize: 20
                }

                Label {
                    id: nameLabel

                    objectName: "peerName"
                    width: parent.width - 8
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: widget.displayName
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                    font.bold: true
                }

                Item {
                    id: lineBox

                    width: parent.width
                    height: 16
                    readonly property bool showDuration: CallTexts.floatingCardDuration(widget.session).length > 0

                    DurationLabel {
                        objectName: "callDuration"
                        anchors.centerIn: parent
                        visible: lineBox.showDuration
                        connectedOnly: true
                        session: widget.session
                        font.pixelSize: 10
                    }

                    Label {
                        objectName: "callStatus"
                        anchors.centerIn: parent
                        width: parent.width - 4
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        visible: !lineBox.showDuration
                        text: CallTexts.floatingStatus(widget.session)
                        color: ThemeExtensions.textSecondary
                        font.pixelSize: 10
                    }
                }

                CallActionButton {
                    id: hangUp

                    objectName: "endCallButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "挂断"
                    showLabel: false
                    iconName: "callEnd"
                    discSize: 26
                    fillColor: ThemeExtensions.theme.colorScheme.error
                    iconColor: "white"
                    onClicked: widget.endCall()
                }
            }
        }
    }

    Component {
        id: expandedPanel

        Rectangle {
            id: panel

            objectName: "floatingExpandedPanel"
            readonly property Item preview: body.item && body.item.objectName === "videoPreview" ? body.item : null

            implicitWidth: 280
            implicitHeight: content.implicitHeight
            radius: 16
            color: ThemeExtensions.surfaceColor
            border.color: ThemeExtensions.dividerColor

            PanelShadow {
                radius: panel.radius
            }

            Column {
                id: content

                width: parent.width

                Item {
                    id: header

                    width: parent.width
                    height: 56

                    Column {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.right: headerButtons.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Label {
                            objectName: "peerName"
                            width: parent.width
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: widget.displayName
                            color: ThemeExtensions.textPrimary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                            font.bold: true
                        }

                        Row {
                            spacing: 8

                            Label {
                                objectName: "callStatus"
                                text: CallTexts.floatingStatus(widget.session)
                                color: ThemeExtensions.textSecondary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                            }

                            DurationLabel {
                                objectName: "callDuration"
                                visible: CallTexts.floatingDuration(widget.session).length > 0
                                session: widget.session
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                            }
                        }
                    }

                    Row {
                        id: headerButtons

                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4

                        ControlButton {
                            objectName: "collapseButton"
                            text: "收起"
                            discSize: 32
                            fillColor: "transparent"
                            glyph: "M6 15 L12 9 L18 15"
                            onClicked: floating.toggleExpand()
                        }

                        CallActionButton {
                            objectName: "maximizeButton"
                            text: "全屏"
                            showLabel: false
                            iconName: "maximize"
                            discSize: 32
                            fillColor: "transparent"
                            iconColor: "#303133"
                            onClicked: widget.maximize()
                        }
                    }
                }

                Loader {
                    id: body

                    width: parent.width
                    sourceComponent: widget.isVideo ? videoPreview : avatarBand
                }

                Row {
                    id: controls

                    objectName: "floatingControls"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 12
                    bottomPadding: 12
                    spacing: (panel.width - 24 - (widget.isVideo ? 4 : 3) * 44) / (widget.isVideo ? 3 : 2)

                    ControlButton {
                        objectName: "muteButton"
                        text: widget.session && widget.session.isMuted ? "取消静音" : "静音"
                        glyph: "mic"
                        crossed: widget.session ? widget.session.isMuted : false
                        onClicked: widget.callState.toggleMute()
                    }

                    ControlButton {
                        objectName: "cameraButton"
                        visible: widget.isVideo
                        text: widget.session && widget.session.isCameraOff ? "打开摄像头" : "关闭摄像头"
                        glyph: "videocam"
                        crossed: widget.session ? widget.session.isCameraOff : false
                        onClicked: widget.callState.toggleCamera()
                    }

                    ControlButton {
                        objectName: "speakerButton"
                        text: widget.session && widget.session.isSpeakerOn ? "扬声器" : "听筒"
                        glyph: widget.session && widget.session.isSpeakerOn
                               ? "M4 9 H8 L13 5 V19 L8 15 H4 Z M16 9 A4 4 0 0 1 16 15 M18.5 6.5 A8 8 0 0 1 18.5 17.5"
                               : "M4 9 H8 L13 5 V19 L8 15 H4 Z M16 10 A3 3 0 0 1 16 14"
                        onClicked: widget.callState.toggleSpeaker()
                    }

                    CallActionButton {
                        objectName: "endCallButton"
                        text: "挂断"
                        showLabel: false
                        iconName: "callEnd"
                        discSize: 44
                        fillColor: ThemeExtensions.theme.colorScheme.error
                        iconColor: "white"
                        onClicked: widget.endCall()
                    }
                }
            }
        }
    }

    Component {
        id: avatarBand

        Item {
            objectName: "avatarBand"
            height: 80

            CallAvatar {
                anchors.centerIn: parent
                width: 60
                height: 60
                avatar: widget.avatar
                name: widget.displayName
                letterSize: 32
            }
        }
    }

    Component {
        id: videoPreview

        Rectangle {
            objectName: "videoPreview"
            height: 120
            color: "black"

            CallVideoView {
                objectName: "remoteVideo"
                anchors.fill: parent
                visible: floating.hasRemoteStream
                renderer: floating.remoteRenderer
                cover: true
                accessibleName: "对方视频"
            }

            AppIcon {
                objectName: "noRemoteVideo"
                anchors.centerIn: parent
                visible: !floating.hasRemoteStream
                icon: "personOutline"
                color: Qt.rgba(1, 1, 1, 0.3)
                size: 56
            }

            Rectangle {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                width: 60
                height: 80
                radius: 8
                clip: true
                color: Qt.rgba(0, 0, 0, 0.54)

                CallVideoView {
                    objectName: "localVideo"
                    anchors.fill: parent
                    visible: floating.hasLocalStream
                    renderer: floating.localRenderer
                    cover: true
                    mirror: floating.mirrorLocal
                    accessibleName: "本地视频"
                }

                AppIcon {
                    objectName: "noLocalVideo"
                    anchors.centerIn: parent
                    visible: !floating.hasLocalStream
                    icon: "videocam"
                    color: Qt.rgba(1, 1, 1, 0.6)
                    size: 24
                }

                AppIcon {
                    anchors.centerIn: parent
                    visible: !floating.hasLocalStream
                    icon: "M4 4 L20 20"
                    color: Qt.rgba(1, 1, 1, 0.6)
                    size: 24
                }
            }
        }
    }
}
