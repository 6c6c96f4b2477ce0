import QtQuick
import QtQuick.Layouts
import Brevant

// One QR card under a title: the user's own card or a group's. `cardId`
// (the user's or conversation's id) and `isShowId` come with the card's
// data; the card does not show the id.
Rectangle {
    id: page

    property string title
    property string qrData
    property string name
    property var cardId: null
    property var avatar: null
    property string subtitle
    property bool isShowId: false

    color: ThemeExtensions.backgroundColor

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.title
        }

        QRCodeWidget {
            objectName: "qrCodeWidget"
            Layout.fillWidth: true
            Layout.fillHeight: true
            qrData: page.qrData
            name: page.name
            avatar: typeof page.avatar === "string" ? page.avatar : ""
            subtitle: page.subtitle
        }
    }
}
