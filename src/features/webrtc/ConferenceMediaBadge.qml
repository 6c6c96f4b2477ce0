import QtQuick
import QtQuick.Controls.Basic
import Brevant
import "conference_icon_paths.js" as ConferenceIcons

// A video tile's small label: microphone and camera state, the name, and a
// star for the host.
Rectangle {
    id: badge

    property bool muted
    property bool cameraOff
    property bool host
    property string name
    property real maximumWidth: 200

    width: content.implicitWidth + 12
    height: content.implicitHeight + 6
    radius: 4
    color: Qt.rgba(0, 0, 0, 0.55)
    Accessible.role: Accessible.StaticText
    Accessible.name: name

    Row {
        id: content

        x: 6
        y: 3
        spacing: 4

        AppIcon {
            icon: ConferenceIcons.icon(badge.muted ? "micOff" : "mic")
            color: badge.muted ? "#F56C6C" : "#E0E0E0"
            size: 14
        }

        AppIcon {
            icon: ConferenceIcons.icon(badge.cameraOff ? "videocamOff" : "videocam")
            color: badge.cameraOff ? "#F56C6C" : "#E0E0E0"
            size: 14
        }

        Label {
            // What is left of the widest badge after the icons and spacing.
            width: Math.max(0, Math.min(implicitWidth, badge.maximumWidth - 12 - 36 - (badge.host ? 18 : 0)))
            text: badge.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.pixelSize: 12
            Accessible.ignored: true
        }

        AppIcon {
            visible: badge.host
            icon: ConferenceIcons.icon("star")
            color: "#FFC107"
            size: 14
        }
    }
}
