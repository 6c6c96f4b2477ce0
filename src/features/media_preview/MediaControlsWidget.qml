import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The playback controls bar of the gallery's video and music views: a
// slider over a row with the position, the play button and the length. It
// keeps no state: the view's state gives the slider's value, and the drag
// and the button come back as signals.
Rectangle {
    id: bar

    // The view's state: its time format and slider rules.
    property MediaControlsMixin mixin
    // Milliseconds throughout.
    property real sliderValue
    property real duration
    property real position
    property bool isPlaying

    signal changed(real value)
    signal changeStart(real value)
    signal changeEnd(real value)
    signal togglePlay

    radius: 16
    color: Qt.rgba(0, 0, 0, 0.5)
    implicitHeight: content.implicitHeight + 12

    // The slider's round thumb; while pressed or dragged it shows the time
    // it points at above itself.
    component CustomThumbShape: Item {
        id: thumb

        property MediaControlsMixin mixin
        property real value
        property real duration
        property bool pressed
        // The press animation: 0 at rest, 1 while pressed.
        property real activation: pressed ? 1 : 0
        readonly property bool labelShown: mixin ? mixin.showsThumbLabel(duration, activation) : false

        implicitWidth: 20
        implicitHeight: 20

        Behavior on activation {
            NumberAnimation {
                duration: 100
            }
        }

        // The elevation: a soft shadow, deeper while pressed.
        Rectangle {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 1 + thumb.activation
            width: 20 + 2 * thumb.activation
            height: width
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.25)
        }

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "#ffffff"
        }

        Rectangle {
            objectName: "thumbLabel"
            visible: thumb.labelShown
            x: thumb.width / 2 - timeText.implicitWidth / 2 - 4
            y: thumb.height / 2 - timeText.implicitHeight - 20
            width: timeText.implicitWidth + 8
            height: timeText.implicitHeight + 8
            color: Qt.rgba(0, 0, 0, 0.7)

            Label {
                id: timeText

                x: 4
                y: 4
                text: thumb.mixin ? thumb.mixin.formatDuration(Math.round(thumb.value)) : ""
                color: "#ffffff"
                font.pixelSize: 12
                Accessible.ignored: true
            }
        }
    }

    Column {
        id: content

        x: 6
        y: 6
        width: bar.width - 12

        Slider {
            id: slider

            objectName: "mediaSlider"
            width: parent.width
            from: 0
            to: bar.mixin ? bar.mixin.sliderMaximum(bar.duration) : 1
            live: true
            focusPolicy: Qt.TabFocus
            Accessible.name: "播放进度"
            Accessible.description: bar.mixin ? bar.mixin.formatDuration(bar.position) + " / "
                                                + bar.mixin.formatDuration(bar.duration) : ""

            // The state's value stays the slider's, also after a drag.
            Binding {
                target: slider
                property: "value"
                value: bar.mixin ? bar.mixin.sliderPosition(bar.sliderValue, bar.duration) : 0
            }

            onPressedChanged: pressed ? bar.changeStart(value) : bar.changeEnd(value)
            // A drag moves the value; a key or a wheel is a whole drag at once.
            onMoved: {
                if (pressed) {
                    bar.changed(value);
                } else {
                    bar.changeStart(value);
                    bar.changeEnd(value);
                }
            }

            background: Item {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - 1.5
                width: slider.availableWidth
                height: 3

                Rectangle {
                    anchors.fill: parent
                    radius: 1.5
                    color: Qt.rgba(1, 1, 1, 0.24)
                }

                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 1.5
                    color: "#ffffff"
                }
            }

            handle: CustomThumbShape {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                mixin: bar.mixin
                value: bar.sliderValue
                duration: bar.duration
                pressed: slider.pressed

                // The press overlay.
                Rectangle {
                    anchors.centerIn: parent
                    width: 40
                    height: 40
                    radius: 20
                    visible: slider.pressed || slider.visualFocus
                    color: Qt.rgba(1, 1, 1, 32 / 255)
                }
            }
        }

        Item {
            width: parent.width
            height: 44

            Label {
                objectName: "positionText"
                x: 8
                text: bar.mixin ? bar.mixin.formatDuration(bar.position) : ""
                color: "#ffffff"
                font.pixelSize: 12
                Accessible.name: text
            }

            Label {
                objectName: "durationText"
                anchors.right: parent.right
                anchors.rightMargin: 8
                text: bar.mixin ? bar.mixin.formatDuration(bar.duration) : ""
                color: "#ffffff"
                font.pixelSize: 12
                Accessible.name: text
            }

            AbstractButton {
                id: playButton

                objectName: "playButton"
                anchors.centerIn: parent
                width: 48
                height: 48
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: bar.isPlaying ? "暂停" : "播放"
                Accessible.onPressAction: bar.togglePlay()
                onClicked: bar.togglePlay()

                background: Rectangle {
                    radius: width / 2
                    color: Qt.rgba(0, 0, 0, 0.7)
                    border.width: playButton.visualFocus ? 2 : 0
                    border.color: "#ffffff"
                }

                contentItem: AppIcon {
                    icon: bar.isPlaying ? "M8 5 V19 M16 5 V19" : "M8 5 L19 12 L8 19 Z"
                    color: "#ffffff"
                    size: 32
                    width: 32
                    height: 32
                }
            }
        }
    }
}
