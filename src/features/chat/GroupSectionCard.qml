import QtQuick
import QtQuick.Layouts
import Brevant

// A card of rows on the group management pages: the rows one under the
// other on the surface colour; hidden rows take no room.
Rectangle {
    default property alias rows: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight
    radius: 8
    color: ThemeExtensions.surfaceColor
    clip: true

    Column {
        id: column

        width: parent.width
    }
}
