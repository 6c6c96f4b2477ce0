import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The region picker over a still picture of the screen: a drag marks the
// region, the bar at the bottom sends, copies or saves it, Escape cancels.
// The controller keeps the region and takes the keys.
Window {
    id: pickerWindow

    required property RegionPickerController controller
    readonly property color shadeColor: Qt.rgba(0, 0, 0, 0.45)
    readonly property rect region: pickerWindow.controller.selection

    title: "截屏"
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "black"
    // Closed by the window manager (Alt+F4 and the like).
    onClosing: pickerWindow.controller.cancel()

    Item {
        id: keyArea

        anchors.fill: parent
        focus: true
        Keys.onPressed: event => {
            event.accepted = pickerWindow.controller.handleKey(event.key, event.modifiers);
        }

        Image {
            anchors.fill: parent
            source: pickerWindow.controller.imageSource
            cache: false
            smooth: false
            Accessible.ignored: true
        }

        // The screen outside the region is shaded.
        Rectangle {
            x: 0
            y: 0
            width: parent.width
            height: pickerWindow.region.y
            color: pickerWindow.shadeColor
        }
        Rectangle {
            x: 0
            y: pickerWindow.region.y + pickerWindow.region.height
            width: parent.width
            height: parent.height - y
            color: pickerWindow.shadeColor
        }
        Rectangle {
            x: 0
            y: pickerWindow.region.y
            width: pickerWindow.region.x
            height: pickerWindow.region.height
            color: pickerWindow.shadeColor
        }
        Rectangle {
            x: pickerWindow.region.x + pickerWindow.region.width
            y: pickerWindow.region.y
            width: parent.width - x
            height: pickerWindow.region.height
            color: pickerWindow.shadeColor
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            cursorShape: Qt.CrossCursor
            onPressed: mouse => pickerWindow.controller.startSelection(Qt.point(mouse.x, mouse.y))
            onPositionChanged: mouse => pickerWindow.controller.extendSelection(Qt.point(mouse.x, mouse.y))
        }

        Rectangle {
            objectName: "regionFrame"
            visible: pickerWindow.controller.hasSelection
            x: pickerWindow.region.x - border.width
            y: pickerWindow.region.y - border.width
            width: pickerWindow.region.width + 2 * border.width
            height: pickerWindow.region.height + 2 * border.width
            color: "transparent"
            border.width: 2
            border.color: "#1E88E5"
            Accessible.role: Accessible.Graphic
            Accessible.name: pickerWindow.controller.selectionText
        }

        Label {
            anchors.top: parent.top
            anchors.topMargin: 24
            anchors.horizontalCenter: parent.horizontalCenter
            padding: 8
            text: "拖动鼠标选择区域；Ctrl+A 全屏，方向键移动，Shift+方向键调整大小，Esc 取消"
            color: "white"
            background: Rectangle {
                radius: 4
                color: Qt.rgba(0, 0, 0, 0.7)
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            anchors.horizontalCenter: parent.horizontalCenter
            width: actions.implicitWidth + 16
            height: actions.implicitHeight + 16
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.7)

            Row {
                id: actions

                anchors.centerIn: parent
                spacing: 8

                Button {
                    objectName: "sendButton"
                    text: "发送"
                    enabled: pickerWindow.controller.hasSelection
                    Accessible.name: text
                    Accessible.onPressAction: pickerWindow.controller.send()
                    onClicked: pickerWindow.controller.send()
                }
                Button {
                    objectName: "copyButton"
                    text: "复制"
                    enabled: pickerWindow.controller.hasSelection
                    Accessible.name: text
                    Accessible.onPressAction: pickerWindow.controller.copy()
                    onClicked: pickerWindow.controller.copy()
                }
                Button {
                    objectName: "saveButton"
                    text: "保存"
                    enabled: pickerWindow.controller.hasSelection
                    Accessible.name: text
                    Accessible.onPressAction: pickerWindow.controller.save()
                    onClicked: pickerWindow.controller.save()
                }
                Button {
                    objectName: "cancelButton"
                    text: "取消"
                    Accessible.name: text
                    Accessible.onPressAction: pickerWindow.controller.cancel()
                    onClicked: pickerWindow.controller.cancel()
                }
            }
        }
    }
}
