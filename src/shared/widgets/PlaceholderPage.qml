import QtQuick
import Brevant

// Stands in for a page that is not written yet: its route and page name.
Rectangle {
    id: page

    property string routeName
    property string pageName

    color: ThemeExtensions.backgroundColor

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            objectName: "pageName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.pageName
            textFormat: Text.PlainText
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
        }

        Text {
            objectName: "routeName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.routeName
            textFormat: Text.PlainText
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        }
    }
}
