import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The placeholder of an empty list or a failed load: a centred column of
// `icon` (an AppIcon name) at `iconSize` in the tertiary text colour and,
// 12 below it, the `message`.
Item {
    id: widget

    property string icon
    property string message
    property real iconSize: 64

    implicitWidth: Math.max(iconSize, messageLabel.implicitWidth)
    implicitHeight: column.implicitHeight

    Column {
        id: column

        anchors.centerIn: parent
        width: parent.width
        spacing: 12

        AppIcon {
            objectName: "emptyWidgetIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: widget.icon
            size: widget.iconSize
            color: ThemeExtensions.textTertiary
            Accessible.ignored: true
        }

        Label {
            id: messageLabel

            objectName: "emptyWidgetMessage"
            width: parent.width
            text: widget.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }
    }
}
