import QtQuick
import QtQuick.Controls.Basic
import Brevant

// Stands in for a page that is not written yet: its route and page name. It
// holds the route's arguments in the form its page will take them.
Rectangle {
    id: page

    property string routeName
    property string pageName
    property var arguments: ({})

    color: ThemeExtensions.backgroundColor

    Column {
        anchors.centerIn: parent
        spacing: 8

        Label {
            objectName: "pageName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.pageName
            textFormat: Text.PlainText
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
        }

        Label {
            objectName: "routeName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.routeName
            textFormat: Text.PlainText
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        }
    }
}
