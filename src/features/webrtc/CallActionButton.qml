import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A round call control: a disc in `fillColor` holding one of the icons
// below in `iconColor`, with the button's text as a label underneath (or,
// with `showLabel` off, only as its accessible name and tooltip). Tab
// reaches it; Space, Return and a screen reader's press act as a click.
AbstractButton {
    id: button

    property string iconName
    property color fillColor: "white"
    property color iconColor: "black"
    property color labelColor: "white"
    property real discSize: 56
    property bool showLabel: true

    readonly property var iconPaths: ({
            "phone": "M5 4 L9 4 L11 9 L8.5 10.5 C9.5 12.5 11.5 14.5 13.5 15.5 L15 13 L20 15 L20 19 C20 20 19 21 18 21 C10 20.5 3.5 14 3 6 C3 5 4 4 5 4 Z",
            "callEnd": "M3 14 C3 10 7.5 8 12 8 C16.5 8 21 10 21 14 L21 16 L17 16 L16 13 C13.5 12.3 10.5 12.3 8 13 L7 16 L3 16 Z",
            "video": "M3 7 L15 7 L15 17 L3 17 Z M15 10 L21 7 L21 17 L15 14 Z",
            "minimize": "M12 19 L12 5 M6 11 L12 5 L18 11",
            "maximize": "M4 9 L4 4 L9 4 M15 4 L20 4 L20 9 M20 15 L20 20 L15 20 M9 20 L4 20 L4 15",
            // The calling screen's switches; the "Off" forms are crossed out.
            "mic": "M9 5 C9 3 15 3 15 5 L15 12 C15 14 9 14 9 12 Z M5 11 C5 19 19 19 19 11 M12 17 L12 21",
            "micOff": "M9 5 C9 3 15 3 15 5 L15 12 C15 14 9 14 9 12 Z M5 11 C5 19 19 19 19 11 M12 17 L12 21 M4 4 L20 20",
            "videoOff": "M3 7 L15 7 L15 17 L3 17 Z M15 10 L21 7 L21 17 L15 14 Z M2 3 L22 21",
            "speaker": "M4 9 L8 9 L13 5 L13 19 L8 15 L4 15 Z M16 9 C17.5 10.5 17.5 13.5 16 15 M18.5 6.5 C21.5 9.5 21.5 14.5 18.5 17.5",
            "speakerOff": "M4 9 L8 9 L13 5 L13 19 L8 15 L4 15 Z M16 9 L22 15 M22 9 L16 15"
        })

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitWidth: Math.max(discSize, showLabel ? label.implicitWidth : 0)
    implicitHeight: discSize + (showLabel ? 8 + label.implicitHeight : 0)

    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt's own press action of a button does not click it.
    Accessible.onPressAction: button.clicked()
    ToolTip.text: text
    ToolTip.visible: !showLabel && hovered
    Keys.onReturnPressed: click()
    Keys.onEnterPressed: click()

    contentItem: Item {
        Rectangle {
            id: disc

            objectName: "callActionDisc"
            anchors.horizontalCenter: parent.horizontalCenter
            width: button.discSize
            height: button.discSize
            radius: width / 2
            color: button.fillColor
            opacity: button.down ? 0.8 : 1
            border.width: button.visualFocus ? 2 : 0
            border.color: ThemeExtensions.primaryColor

            AppIcon {
                anchors.centerIn: parent
                icon: button.iconPaths[button.iconName] ?? button.iconName
                color: button.iconColor
                size: button.discSize / 2
            }
        }

        Label {
            id: label

            anchors.top: disc.bottom
            anchors.topMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            visible: button.showLabel
            text: button.text
            color: button.labelColor
            font.pixelSize: 12
            // The button itself carries the name.
            Accessible.ignored: true
        }
    }
}
