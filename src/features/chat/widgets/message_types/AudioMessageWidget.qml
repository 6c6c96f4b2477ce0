import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A voice message: a round play button, the progress bar and the elapsed
// and total times. It plays through the app's one audio player; only the
// message the player holds shows loading, playing and progress. A secondary
// click or a long press asks for the message's menu.
Item {
    id: view

    // The local file (used while it exists) and the server's address.
    property string path
    property string url
    // Whole seconds.
    property int duration
    // Carried, not shown.
    property string fileName: "音频消息"
    property bool isOwn
    // function(point): the menu at a place in the window; null: none (read-only rows).
    property var onMenuRequest: null

    readonly property alias controller: audio
    // The body keeps its own padding: a bubble adds none around it.
    readonly property bool padsItself: true
    readonly property color accent: isOwn ? ThemeExtensions.backgroundColor : ThemeExtensions.primaryColor

    function requestMenu(x, y) {
        if (typeof view.onMenuRequest === "function")
            view.onMenuRequest(view.mapToItem(null, x, y));
    }

    implicitWidth: 250
    implicitHeight: body.implicitHeight + 16

    AudioMessageController {
        id: audio

        path: view.path
        url: view.url
        duration: view.duration
    }

    // Under the button: the menu gestures of the whole body.
    MouseArea {
        objectName: "audioMenuArea"
        anchors.fill: parent
        enabled: typeof view.onMenuRequest === "function"
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: mouse => {
            if (mouse.button === Qt.RightButton)
                view.requestMenu(mouse.x, mouse.y);
        }
        onPressAndHold: mouse => view.requestMenu(mouse.x, mouse.y)
    }

    Row {
        id: body

        x: 8
        y: 8
        width: parent.width - 16
        spacing: 12

        AbstractButton {
            id: playButton

            objectName: "audioPlayButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: (audio.loading ? "语音加载中" : audio.playing ? "暂停语音" : "播放语音") + " "
                             + audio.totalText
            Accessible.onPressAction: audio.tap()
            onClicked: audio.tap()
            onPressAndHold: view.requestMenu(playButton.x + playButton.pressX, playButton.y + playButton.pressY)

            background: Rectangle {
                radius: width / 2
                color: view.accent
                opacity: view.isOwn ? 0.25 : 0.12
                border.width: playButton.visualFocus ? 2 : 0
                border.color: view.accent
            }

            contentItem: Item {
                ProgressRing {
                    objectName: "audioLoading"
                    anchors.centerIn: parent
                    visible: audio.loading
                    width: 20
                    height: 20
                    color: view.isOwn ? "#FFFFFF" : ThemeExtensions.primaryColor
                }

                AppIcon {
                    objectName: audio.playing ? "audioPauseIcon" : "audioPlayIcon"
                    anchors.centerIn: parent
                    visible: !audio.loading
                    size: 24
                    icon: audio.playing ? "M9 6 V18 M15 6 V18" : "M8 5 L19 12 L8 19 Z"
                    color: view.accent
                }
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: body.width - playButton.width - body.spacing
            spacing: 2

            Rectangle {
                objectName: "audioProgressTrack"
                width: parent.width
                height: 6
                radius: 3
                color: view.isOwn ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                                                   ThemeExtensions.primaryColor.b, 0.2)
                Accessible.role: Accessible.ProgressBar
                Accessible.name: "播放进度 " + audio.elapsedText + " / " + audio.totalText

                Rectangle {
                    objectName: "audioProgressFill"
                    width: parent.width * audio.progress
                    height: parent.height
                    radius: 3
                    color: view.accent
                }
            }

            Item {
                width: parent.width
                height: elapsed.implicitHeight

                Label {
                    id: elapsed

                    objectName: "audioElapsed"
                    text: audio.elapsedText
                    color: view.isOwn ? ThemeExtensions.backgroundColor : ThemeExtensions.textSecondary
                    opacity: view.isOwn ? 0.8 : 1
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                    Accessible.ignored: true
                }

                Label {
                    objectName: "audioTotal"
                    anchors.right: parent.right
                    text: audio.totalText
                    color: elapsed.color
                    opacity: elapsed.opacity
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                    Accessible.ignored: true
                }
            }
        }
    }
}
