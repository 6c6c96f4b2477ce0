import QtQuick
import QtQuick.Controls.Basic
import Brevant

// One entry of a popup menu: `icon` (an AppIcon name) at 24 and, 8 beside
// it, `text`, both in the primary text colour.
Row {
    id: row

    property string icon
    property string text

    spacing: 8

    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        icon: row.icon
        size: 24
        color: ThemeExtensions.textPrimary
        Accessible.ignored: true
    }

    Label {
        objectName: "popupMenuRowText"
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        textFormat: Text.PlainText
        color: ThemeExtensions.textPrimary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
        font.weight: Font.Normal
    }
}
