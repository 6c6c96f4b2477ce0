import QtQuick
import QtQuick.Controls.Basic
import Brevant

// One cell of the chat's "more" sheet: an 80 × 80 tile with a 32 px icon
// above its label. A tap closes the sheet with the name of the cell's action.
AbstractButton {
    id: cell

    required property string label
    required property string iconPath
    required property string actionName

    objectName: "moreCell_" + actionName
    width: 80
    height: 80
    focusPolicy: Qt.TabFocus
    onClicked: ModalRoute.close(cell.actionName)
    Accessible.role: Accessible.Button
    Accessible.name: cell.label
    Accessible.onPressAction: ModalRoute.close(cell.actionName)

    background: Rectangle {
        radius: 8
        color: cell.down ? Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                   ThemeExtensions.primaryColor.b, 0.08) : "transparent"
    }

    contentItem: Column {
        spacing: 6
        topPadding: (cell.height - glyph.height - spacing - caption.height) / 2

        AppIcon {
            id: glyph

            anchors.horizontalCenter: parent.horizontalCenter
            icon: cell.iconPath
            size: 32
            color: ThemeExtensions.textSecondary
        }

        Label {
            id: caption

            anchors.horizontalCenter: parent.horizontalCenter
            text: cell.label
            textFormat: Text.PlainText
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            Accessible.ignored: true
        }
    }
}
