import QtQuick

// Stands in for a page that is not written yet: its route and page name.
Rectangle {
    id: page

    property string routeName
    property string pageName

    color: "#F5F7FA"

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.pageName
            textFormat: Text.PlainText
            color: "#303133"
            font.pixelSize: 18
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.routeName
            textFormat: Text.PlainText
            color: "#909399"
            font.pixelSize: 14
        }
    }
}
