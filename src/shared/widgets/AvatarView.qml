import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

// A user's or group's avatar at the item's size, its corners rounded to 6:
// the picture of `avatar` (a server path or a URL), cached and cropped to
// fill, decoded at the shown size; without one, a light grey box with the name's placeholder letter
// in black at half the width.
Item {
    id: view

    // Empty when the user has no picture (never none).
    property string avatar
    // A text, or null / undefined for none.
    property var name: null

    readonly property bool hasPicture: avatar.length > 0
    // Device pixels the picture is decoded for: the shown size (the implicit
    // one until the view is sized), never the whole picture.
    readonly property size decodeSize: Qt.size(Math.ceil((width > 0 ? width : implicitWidth) * Screen.devicePixelRatio),
                                               Math.ceil((height > 0 ? height : implicitHeight) * Screen.devicePixelRatio))

    implicitWidth: 40
    implicitHeight: 40

    Accessible.role: Accessible.Graphic
    Accessible.name: typeof name === "string" ? name : ""

    Loader {
        anchors.fill: parent
        sourceComponent: view.hasPicture ? picture : letter
    }

    Component {
        id: picture

        MImage {
            objectName: "avatarPicture"
            mode: MImage.Network
            url: view.avatar
            imageWidth: view.width
            imageHeight: view.height
            fit: Image.PreserveAspectCrop
            cache: true
            sourceSize: view.decodeSize
            borderRadius: 6
        }
    }

    Component {
        id: letter

        Rectangle {
            objectName: "avatarPlaceholder"
            color: "#E0E0E0"
            radius: 6

            Label {
                objectName: "avatarLetter"
                anchors.centerIn: parent
                text: ImageSources.avatarPlaceholderText(view.name)
                textFormat: Text.PlainText
                color: "black"
                font.pixelSize: Math.max(1, Math.round(view.width / 2))
                Accessible.ignored: true
            }
        }
    }
}
