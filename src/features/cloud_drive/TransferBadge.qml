import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A record's status: its text in its colour on that colour at a tenth.
Rectangle {
    id: badge

    property alias text: label.text
    property color tint: "#9E9E9E"

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)

    Label {
        id: label

        objectName: "statusBadge"
        anchors.centerIn: parent
        color: badge.tint
        font.pixelSize: ThemeExtensions.fontSizeSmall
    }
}
