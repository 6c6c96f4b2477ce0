import QtQuick
import Brevant

// The blank page: what a route name outside the route table shows, and the
// wide layout's detail panel while nothing is open. An outlined dashboard
// glyph, no text.
Rectangle {
    id: view

    property color iconColor: ThemeExtensions.textDisabled

    color: ThemeExtensions.backgroundColor

    // The four tiles of a dashboard, outlined, on a 24-unit grid scaled to 80.
    Item {
        id: icon

        readonly property real unit: width / 24

        anchors.centerIn: parent
        width: 80
        height: 80

        Repeater {
            model: [Qt.rect(3, 3, 8, 10), Qt.rect(3, 15, 8, 6), Qt.rect(13, 3, 8, 6), Qt.rect(13, 11, 8, 10)]

            Rectangle {
                required property rect modelData

                x: modelData.x * icon.unit
                y: modelData.y * icon.unit
                width: modelData.width * icon.unit
                height: modelData.height * icon.unit
                color: "transparent"
                border.color: view.iconColor
                border.width: 2 * icon.unit
            }
        }
    }
}
