import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A user's avatar shown large, on a black page under its app bar. Choosing
// a new picture belongs to the profile pages; without "onAvatarSelected"
// nothing here would take one over anyway.
Rectangle {
    id: page

    // The route's arguments: {"avatarUrl" (a full address), "userId", "onAvatarSelected"}.
    property var arguments
    readonly property var given: page.arguments ? page.arguments : ({})
    readonly property string avatarUrl: given.avatarUrl || ""

    color: "black"
    Accessible.role: Accessible.Pane
    Accessible.name: "头像"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "头像"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            MImage {
                objectName: "avatarPreviewImage"
                anchors.centerIn: parent
                readonly property real side: Math.max(0, Math.min(parent.width, parent.height) - 32)
                imageWidth: side
                imageHeight: side
                width: side
                height: side
                mode: MImage.Network
                url: page.avatarUrl
                fit: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: "头像大图"
            }
        }
    }
}
