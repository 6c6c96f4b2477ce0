import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A record's status: its text in its colour on that colour at a tenth.
// Its texts are drawn from the font's own glyph pictures (NativeRendering),
// which a software renderer fills much faster than distance-field text.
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
        renderType: Text.NativeRendering
        anchors.centerIn: parent
        color: badge.tint
        font.pixelSize: ThemeExtensions.fontSizeSmall
    }
}
