import QtQuick
import QtQuick.Window
import Brevant

// A profile row showing a value the user may edit: the value on one line,
// cut with an ellipsis and never wider than the window less 120, then a
// right chevron. A tap calls `tapCallback` (which opens the editor).
//
// In a row narrower than the window (the wide layout's detail panel) the
// value also leaves the title its room, instead of pushing it out.
ProfileListTile {
    id: tile

    property string value
    property bool showsChevron: true

    Accessible.description: value

    trailing: Row {
        spacing: 0

        Text {
            readonly property real windowCap: (Window.window ? Window.window.width : implicitWidth + 120) - 120
            readonly property real rowRoom: tile.availableWidth - Math.ceil(tile.titleWidth) - 16 - (tile.showsChevron ? 24 : 0)

            objectName: "tileValue"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, windowCap, rowRoom))
            text: tile.value
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        AppIcon {
            objectName: "chevron"
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.showsChevron
            icon: "chevronRight"
            color: ThemeExtensions.textTertiary
        }
    }
}
