import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The placeholder of an empty list, a search without a match or a failed
// load: centred on its area, `icon` (an AppIcon name) in the tertiary text
// colour, 8 below it the `message`, centred.
Item {
    id: state

    property string icon
    property string message
    property real iconSize: 64

    implicitWidth: Math.max(iconSize, messageLabel.implicitWidth)
    implicitHeight: column.implicitHeight

    Column {
        id: column

        anchors.centerIn: parent
        width: parent.width
        spacing: 8

        AppIcon {
            objectName: "emptyStateIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: state.icon
            size: state.iconSize
            color: ThemeExtensions.textTertiary
            Accessible.ignored: true
        }

        Label {
            id: messageLabel

            objectName: "emptyStateMessage"
            width: parent.width
            text: state.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        }
    }
}
